// A control that nobody sees at start, made the first time it is used: until then the window's
// start pays neither for making it nor for styling it. Used through -> as the pointer it stands
// for; the parent it is made in owns it.
#pragma once

#include <functional>
#include <utility>

template <typename Widget>
class MadeOnUse {
public:
    explicit MadeOnUse(std::function<Widget*()> make) : m_make(std::move(make)) {}
    MadeOnUse(const MadeOnUse&) = delete;
    MadeOnUse& operator=(const MadeOnUse&) = delete;

    Widget* get()
    {
        if (!m_widget)
            m_widget = std::exchange(m_make, {})();
        return m_widget;
    }
    Widget* operator->() { return get(); }
    // Whether the first use has come.
    bool made() const { return m_widget != nullptr; }

private:
    std::function<Widget*()> m_make;
    Widget* m_widget = nullptr;
};
