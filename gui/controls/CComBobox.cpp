// Combo box with tool tips for texts that do not fit and an optional arrow image.
#include "gui/controls/CComBobox.h"

#include <QPainter>
#include <QPixmap>

bool CComBobox::tooWide(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text) > width();
}

void CComBobox::applyToolTip(int index, const QString& text)
{
    if (tooWide(text))
        setItemData(index, text, Qt::ToolTipRole);
}

void CComBobox::addItem(const QString& text, const QVariant& userData)
{
    QComboBox::addItem(text, userData);
    applyToolTip(count() - 1, text);
}

void CComBobox::addItem(const QIcon& icon, const QString& text, const QVariant& userData)
{
    QComboBox::addItem(icon, text, userData);
    applyToolTip(count() - 1, text);
}

void CComBobox::addItems(const QStringList& texts)
{
    const int first = count();
    QComboBox::addItems(texts);
    for (int i = 0; i < texts.size() && first + i < count(); ++i)
        applyToolTip(first + i, texts.at(i));
}

void CComBobox::insertItem(int index, const QString& text, const QVariant& userData)
{
    const int at = qBound(0, index, count());   // where QComboBox puts it
    const int before = count();
    QComboBox::insertItem(index, text, userData);
    if (count() > before)
        applyToolTip(at, text);
}

void CComBobox::insertItem(int index, const QIcon& icon, const QString& text, const QVariant& userData)
{
    const int at = qBound(0, index, count());
    const int before = count();
    QComboBox::insertItem(index, icon, text, userData);
    if (count() > before)
        applyToolTip(at, text);
}

void CComBobox::insertItems(int index, const QStringList& texts)
{
    const int at = qBound(0, index, count());
    const int before = count();
    QComboBox::insertItems(index, texts);
    const int added = count() - before;
    for (int i = 0; i < texts.size() && i < added; ++i)
        applyToolTip(at + i, texts.at(i));
}

void CComBobox::setItemData(int index, const QVariant& value, int role)
{
    if (role == Qt::ToolTipRole && !tooWide(value.toString()))
        return;
    QComboBox::setItemData(index, value, role);
}

void CComBobox::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    if (!m_arrow)
        return;
    QPainter painter(this);
    const QRect r = rect();
    painter.drawPixmap(QRect(r.left() + r.width() - 35, r.top() + (r.height() - 9) / 3, 11, 14), *m_arrow);
}
