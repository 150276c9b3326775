// Stands in for the Config dialog (TForm2) as the record of the ports listed, the one chosen
// and the sensor position until the dialog is first needed. The program's start leaves the
// dialog to the first Config; the connection workflow and the settings meanwhile keep the
// record here, by the dialog's own rules. Making the dialog hands it the record as it is, and
// from then on every call goes to the dialog.
#pragma once

#include "storage/PortChoice.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class TForm2;

class ConfigStandIn : public PortChoice {
public:
    // make creates the dialog (and points Form2 at it), once.
    explicit ConfigStandIn(std::function<TForm2*()> make);

    // The dialog, made at the first call and given the record.
    TForm2& dialog();
    bool made() const { return !m_dialog.isNull(); }

    void clearPorts() override;
    void addPort(const QString& name) override;
    int portCount() const override;
    int findPort(const QString& name) const override;
    int selectedPort() const override;
    void selectPort(int index) override;
    QString portAt(int index) const override;
    int position() const override;
    void setPosition(int position) override;

private:
    std::function<TForm2*()> m_make;
    QPointer<TForm2> m_dialog;
    // The record while there is no dialog, as a dialog just made holds it.
    QStringList m_ports;
    int m_selected = 0;
    int m_position;
};
