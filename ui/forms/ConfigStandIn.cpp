#include "ui/forms/ConfigStandIn.h"

#include "core/ProcessState.h"
#include "ui/forms/Unit2.h"

#include <algorithm>
#include <utility>

ConfigStandIn::ConfigStandIn(std::function<TForm2*()> make)
    : m_make(std::move(make)), m_position(DefaultSensorPos)
{
    for (const char* port : InitialPorts)
        m_ports << QString::fromLatin1(port);
}

TForm2& ConfigStandIn::dialog()
{
    if (m_dialog)
        return *m_dialog;
    m_dialog = std::exchange(m_make, {})();
    m_dialog->clearPorts();
    for (const QString& port : std::as_const(m_ports))
        m_dialog->addPort(port);
    m_dialog->selectPort(m_selected);
    m_dialog->setPosition(m_position);
    return *m_dialog;
}

void ConfigStandIn::clearPorts()
{
    if (m_dialog)
        return m_dialog->clearPorts();
    m_ports.clear();
    m_selected = -1;
}

void ConfigStandIn::addPort(const QString& name)
{
    if (m_dialog)
        return m_dialog->addPort(name);
    m_ports << name;
}

int ConfigStandIn::portCount() const
{
    return m_dialog ? m_dialog->portCount() : int(m_ports.size());
}

int ConfigStandIn::findPort(const QString& name) const
{
    if (m_dialog)
        return m_dialog->findPort(name);
    for (int i = 0; i < m_ports.size(); ++i)
        if (m_ports[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int ConfigStandIn::selectedPort() const
{
    return m_dialog ? m_dialog->selectedPort() : m_selected;
}

void ConfigStandIn::selectPort(int index)
{
    if (m_dialog)
        return m_dialog->selectPort(index);
    // As the list box does: an index outside the list selects nothing.
    m_selected = index >= 0 && index < m_ports.size() ? index : -1;
}

QString ConfigStandIn::portAt(int index) const
{
    if (m_dialog)
        return m_dialog->portAt(index);
    return index >= 0 && index < m_ports.size() ? m_ports[index] : QString();
}

int ConfigStandIn::position() const
{
    return m_dialog ? m_dialog->position() : m_position;
}

void ConfigStandIn::setPosition(int position)
{
    if (m_dialog)
        return m_dialog->setPosition(position);
    m_position = std::clamp(position, SpinnerMinimum, SpinnerMaximum);
}
