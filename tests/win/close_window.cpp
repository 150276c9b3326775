// close-window TITLE: asks every top-level window whose title starts with TITLE to close, as
// its close box would (WM_CLOSE), and waits until they are gone; exit code 0 when one was
// found and closed, 1 when none was found, 2 when one stayed open for 30 seconds.
#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

struct Search {
    const wchar_t* title;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    if (::IsWindowVisible(window) &&
        std::wcsncmp(text, search->title, std::wcslen(search->title)) == 0)
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> windowsTitled(const wchar_t* title)
{
    Search search{title, {}};
    ::EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 3;
    const std::vector<HWND> windows = windowsTitled(argv[1]);
    if (windows.empty())
        return 1;
    for (HWND window : windows)
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    for (int waited = 0; waited < 300; ++waited) {
        if (windowsTitled(argv[1]).empty())
            return 0;
        ::Sleep(100);
    }
    return 2;
}
