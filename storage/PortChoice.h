// What the settings store and the connection workflow need of the configuration dialog: its
// port list with the selected entry, and its sensor-position spinner.
#pragma once

#include <QString>

class PortChoice {
public:
    virtual ~PortChoice() = default;

    // Removes every entry; nothing is selected afterwards.
    virtual void clearPorts() = 0;
    // Appends a name at the end; the selection does not change (an empty list gains none).
    virtual void addPort(const QString& name) = 0;
    virtual int portCount() const = 0;
    // Index of the first entry equal to name as a whole, letter case ignored; -1 if none.
    virtual int findPort(const QString& name) const = 0;
    // -1 when nothing is selected.
    virtual int selectedPort() const = 0;
    virtual void selectPort(int index) = 0;
    virtual QString portAt(int index) const = 0;

    // The spinner's position, 0 to 100.
    virtual int position() const = 0;
    // Sets the spinner; a value outside 0 to 100 is clamped into that range.
    virtual void setPosition(int position) = 0;
};
