#pragma once
// The about dialog: logo, product name, version, support and website links, copyright.
#include "views/dialogs/AboutViewForm.h"

#include <QDialog>

class ClickLabel;

class MyAboutView : public QDialog, public Ui_AboutView
{
    Q_OBJECT
public:
    explicit MyAboutView(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MyAboutView() override;

    void updateLinks();
    void retranslate();
    ClickLabel* supportLinkLabel() const { return supportLink; }
    ClickLabel* websiteLinkLabel() const { return websiteLink; }

    /** The rich text of a link label: the address as target, `shown` (or the address) as text. */
    static QString linkText(const QString& address, const QString& shown = QString());

public slots:
    void SltSupprotWeb();
    void SltWeb();

private:
    void setLink(ClickLabel* label, const QString& address);

    ClickLabel* supportLink = nullptr;
    ClickLabel* websiteLink = nullptr;
};
