// The settings store's names and the fixed texts of the storage layer: the one place where
// they are spelled.
#pragma once

// The per-user store: on Windows the key HKEY_CURRENT_USER\Software\Vantorell, elsewhere the
// platform's per-user settings of the organisation "Vantorell".
constexpr const char* SettingsOrganisation = "Vantorell";
constexpr const char* WindowsSettingsParent = "HKEY_CURRENT_USER\\Software";
constexpr const char* PortValueName = "Port";
constexpr const char* SensorPosValueName = "SensorPos";
// Saved with the two above: the reference file in use and the tolerance in whole degrees.
constexpr const char* ReferenceValueName = "Reference";
constexpr const char* ToleranceValueName = "Tolerance";
constexpr const char* BinFramesValueName = "BinFrames";
// The run history: on or off ("1" or "0"), and its bound in runs and in mebibytes.
constexpr const char* HistoryValueName = "History";
constexpr const char* HistoryRunsValueName = "HistoryRuns";
constexpr const char* HistoryMegabytesValueName = "HistoryMegabytes";
// The report's notes line (engine, customer), kept for the next report.
constexpr const char* ReportNotesValueName = "ReportNotes";
// The folder each kind of file was chosen in last, where its dialog opens at the next start.
constexpr const char* TextFolderValueName = "TextFolder";
constexpr const char* XmlFolderValueName = "XmlFolder";
constexpr const char* RecordingFolderValueName = "RecordingFolder";
constexpr const char* StatsFolderValueName = "StatsFolder";
constexpr const char* CaptureFolderValueName = "CaptureFolder";
constexpr const char* ReferenceFolderValueName = "ReferenceFolder";
constexpr const char* ReportFolderValueName = "ReportFolder";  // the PDF report
constexpr const char* ChartFolderValueName = "ChartFolder";    // the chart as PNG

// Error texts; %1 and %2 are filled in with QString::arg.
constexpr const char* InvalidIntegerText = "'%1' is not a valid integer value";
constexpr const char* InvalidDataTypeText = "Invalid data type for '%1'";
constexpr const char* FailedToSetDataText = "Failed to set data for '%1'";
// A stored value that cannot be used: the value's name, the file, what is wrong, what is used.
constexpr const char* UnusableSettingText = "The setting %1 in \"%2\" cannot be used: %3. %4";
constexpr const char* ValueTooLongText = "The stored '%1' is longer than %2 characters";
constexpr const char* SettingsFileRefusedText =
    "The settings file \"%1\" is not used. %2 The defaults apply, and the settings are not saved "
    "to it.";
constexpr const char* CannotCreateFileText = "Cannot create file \"%1\". %2";
constexpr const char* CannotWriteFileText = "Cannot write file \"%1\". %2";
constexpr const char* CannotReadReferenceText = "Cannot read reference \"%1\": %2";
constexpr const char* InvalidToleranceText =
    "The stored %1 '%2' is not a number of degrees from 0 to 10 (in tenths); %3 is used";
constexpr const char* InvalidBinFramesText =
    "The stored %1 '%2' is not a whole number of frames from 1 to 10000; %3 is used";
constexpr const char* CannotReadFileText = "Cannot read file \"%1\". %2";
constexpr const char* ReportDefaultSettingsText = "The report is made with the default settings.";
constexpr const char* RunUnreadableText = "The run \"%1\" cannot be read: %2";
constexpr const char* RunsFolderUnusableText = "The runs folder \"%1\" cannot be used: %2";
constexpr const char* NotACaptureText = "\"%1\" is not a capture: no sensor frame found in it.";
constexpr const char* InvalidHistoryText =
    "The stored %1 '%2' is not a whole number from %3 to %4; %5 is used";

// The exports' extensions (the file dialogs' filters are made from them).
constexpr char TextExportExtension[] = ".txt";
constexpr char XmlExportExtension[] = ".vantorell";
constexpr char StatsExportExtension[] = ".csv";
// Raw captures of the sensor stream, in the format torvidane-sim replays and torvidane-decode
// reads.
constexpr char CaptureExtension[] = ".bin";

// The XML export's element names.
constexpr const char* XmlRootElement = "NewDataSet";
constexpr const char* XmlRecordElement = "Table1";
constexpr const char* XmlRpmElement = "rpm";
constexpr const char* XmlAngleElement = "angle";
constexpr const char* XmlDelayElement = "rpm1";
