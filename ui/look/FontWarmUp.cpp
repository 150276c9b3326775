#include "ui/look/FontWarmUp.h"

#include "ui/look/Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// fontconfig's own start: its configuration files and caches, the larger part of reading the
// fonts. Qt's font database calls it again later and finds it done. Looked up in the library
// Qt has already loaded, so that the program needs no headers of its own for it.
void readFontConfiguration()
{
    void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return;
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(library, "FcInit")))
        init();
    dlclose(library);
}
#endif

}  // namespace

FontWarmUp::FontWarmUp()
{
#ifdef Q_OS_LINUX
    m_thread = std::thread([this] {
        readFontConfiguration();
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_ready || m_ending; });
        if (m_ending)
            return;
        lock.unlock();
        // The database is guarded by Qt's own lock: the main thread asking for a font meanwhile
        // waits for it instead of reading it a second time.
        QFontDatabase::families();
        // Matching the two fonts the window is drawn in (and their fallbacks) is kept in the
        // database too; the fonts themselves each thread opens for itself.
        for (const QFont& font : {captionFont(), defaultFont()})
            QFontMetrics(font).height();
    });
#endif
}

FontWarmUp::~FontWarmUp()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_ending = true;
    }
    m_changed.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void FontWarmUp::applicationReady()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_ready = true;
    }
    m_changed.notify_one();
}
