// The paper a report is laid out on.
#include "ui/report/ReportPaper.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(__GLIBC__)
#include <langinfo.h>
#include <clocale>
#include <cstdint>
#include <cstring>
#endif

// The whole text must match: "a4" is A4, but " A4" with a space gives nothing, which lets the
// caller tell an unknown name from a paper.
std::optional<ReportPaper> reportPaperNamed(const QString& name)
{
    if (name.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
        return ReportPaper::A4;
    if (name.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
        return ReportPaper::Letter;
    return std::nullopt;
}

QPageSize pageSizeOf(ReportPaper paper)
{
    return QPageSize(paper == ReportPaper::Letter ? QPageSize::Letter : QPageSize::A4);
}

ReportPaper paperOfTerritory(QLocale::Territory territory)
{
    static constexpr QLocale::Territory LetterTerritories[] = {
        QLocale::UnitedStates,
        QLocale::PuertoRico,
        QLocale::AmericanSamoa,
        QLocale::Guam,
        QLocale::NorthernMarianaIslands,
        QLocale::UnitedStatesVirginIslands,
        QLocale::UnitedStatesOutlyingIslands,
        QLocale::Canada,
        QLocale::Mexico,
        QLocale::Philippines,
        QLocale::Belize,
        QLocale::Chile,
        QLocale::Colombia,
        QLocale::CostaRica,
        QLocale::ElSalvador,
        QLocale::Guatemala,
        QLocale::Nicaragua,
        QLocale::Panama,
        QLocale::Venezuela,
    };
    // A territory not in the list, an unknown one included, gives A4.
    return std::find(std::begin(LetterTerritories), std::end(LetterTerritories), territory) !=
                   std::end(LetterTerritories)
               ? ReportPaper::Letter
               : ReportPaper::A4;
}

ReportPaper paperOfSize(int widthMm, int heightMm, ReportPaper otherwise)
{
    // Sorting the sides first makes 279 x 216 and 216 x 279 the same paper.
    const int shortSide = std::min(widthMm, heightMm);
    const int longSide = std::max(widthMm, heightMm);
    // Letter 216 x 279 and Legal 216 x 356; A5 148 x 210, A4 210 x 297, A3 297 x 420.
    const auto about = [](int mm, int size) { return mm >= size - 1 && mm <= size + 1; };
    // One millimetre either way absorbs rounding: Letter is 215.9 x 279.4, so 215 x 279, cut off
    // instead of rounded, still matches.
    if (about(shortSide, 216) && (about(longSide, 279) || about(longSide, 356)))
        return ReportPaper::Letter;
    // Both sides must fit the same pair: 210 x 297 is A4, while 210 x 420 fits none and falls
    // through to otherwise.
    for (const auto& [a, b] : {std::pair{148, 210}, std::pair{210, 297}, std::pair{297, 420}}) {
        if (about(shortSide, a) && about(longSide, b))
            return ReportPaper::A4;
    }
    return otherwise;
}

ReportPaper systemReportPaper()
{
    // Worked out first, as the answer wherever the system's paper setting is absent or names
    // another size.
    const ReportPaper country = paperOfTerritory(QLocale::system().territory());
#ifdef Q_OS_WIN
    // The paper size of the user's regional format (Settings > Time & language > Region).
    DWORD size = 0;
    // LOCALE_RETURN_NUMBER has the call write a DWORD instead of text, yet the size is still
    // counted in WCHARs, here 4 / 2 = 2. A result of 0 means failure and leaves the country to
    // decide.
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
                          reinterpret_cast<LPWSTR>(&size), sizeof size / sizeof(WCHAR)) > 0) {
        switch (size) {
            case DMPAPER_LETTER:
            case DMPAPER_LEGAL:
                return ReportPaper::Letter;
            case DMPAPER_A3:
            case DMPAPER_A4:
                return ReportPaper::A4;
            default:
                break;
        }
    }
    return country;
#elif defined(__GLIBC__)
    // LC_PAPER as the application object set it from the environment; the C locale's A4 says
    // nothing of the user (a locale not installed leaves it), so the country decides then.
    const char* name = std::setlocale(LC_PAPER, nullptr);
    // A null locale argument only asks for the current setting and changes nothing.
    if (!name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
        return country;
    const auto dimension = [](nl_item item) {
        // For these items glibc returns the number itself in place of a pointer, so it is
        // converted and must not be read as a string.
        return static_cast<int>(reinterpret_cast<std::intptr_t>(::nl_langinfo(item)));
    };
    return paperOfSize(dimension(_NL_PAPER_WIDTH), dimension(_NL_PAPER_HEIGHT), country);
#else
    return country;
#endif
}
