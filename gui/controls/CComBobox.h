#pragma once

// Combo box whose items show their whole text as tool tip when it is too wide for the
// box, with an optional arrow image of its own.

#include <QComboBox>

class QPixmap;

class CComBobox : public QComboBox {
    Q_OBJECT
public:
    explicit CComBobox(QWidget* parent = nullptr) : QComboBox(parent) {}

    // Used in place of the QComboBox operations of the same names.
    void addItem(const QString& text, const QVariant& userData = QVariant());
    void addItem(const QIcon& icon, const QString& text, const QVariant& userData = QVariant());
    void addItems(const QStringList& texts);
    void insertItem(int index, const QString& text, const QVariant& userData = QVariant());
    void insertItem(int index, const QIcon& icon, const QString& text,
                    const QVariant& userData = QVariant());
    void insertItems(int index, const QStringList& texts);
    /** The tool-tip role is stored only when its text does not fit the box. */
    void setItemData(int index, const QVariant& value, int role = Qt::UserRole);

    /** Arrow image drawn near the right edge; owned by the caller, null for none. */
    void setArrowPixmap(QPixmap* pixmap) { m_arrow = pixmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool tooWide(const QString& text) const;
    void applyToolTip(int index, const QString& text);

    QPixmap* m_arrow = nullptr;
};
