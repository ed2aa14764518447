#pragma once

// The program's own message box: title, word-wrapped text (links allowed), an optional
// input line and up to three skinned buttons chosen by QMessageBox standard-button bits.
// It sizes itself from its text and runs inside a message frame with the skin's title bar.

#include <QDialog>
#include <QMessageBox>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit CMessageBox(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CMessageBox() override;

    void setTitle(const QString& text);
    void setText(const QString& text);
    void setInputLabel(const QString& text);
    void setStandardButtons(QMessageBox::StandardButtons buttons);
    /** Renames the button standing for one bit; its "value" stays. */
    void setButtonText(int button, const QString& text);
    QString inputText() const;

    /** Sizes the box and runs it in a message frame; the "value" of the button that
     *  closed it, or Cancel when the frame was closed. Hides QDialog::exec. */
    int exec() override;

    QPushButton* firstButton() const { return m_firstButton; }
    QPushButton* secondButton() const { return m_secondButton; }
    QPushButton* thirdButton() const { return m_thirdButton; }
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* textLabel() const { return m_textLabel; }
    QLabel* noteLabel() const { return m_noteLabel; }
    QLabel* inputLabel() const { return m_inputLabel; }
    QLineEdit* lineEdit() const { return m_lineEdit; }

    /** True when a link target is a bare e-mail address (opened as "mailto:"). */
    static bool isMailAddress(const QString& target);

    /** Names a widget of `owner` whose picture no box opened over `owner` may cut through
     *  (a progress bar and its percentage): while it shows, a box whose edge would cross it
     *  opens just below it, or above it where the window has no room below. Null: none. */
    static void keepClearOf(QWidget* owner, QWidget* area);
    /** Where a frame that would open at `centred` (centred over `owner`) opens by that rule. */
    static QPoint placeOver(QWidget* owner, const QRect& centred);

public slots:
    /** Ends the box with the sending button's value, or Cancel for any other sender. */
    void CloseSlot();
    void Close();
    void OpenUrl(const QString& strUrl);

protected:
    virtual void buildUi();
    virtual void initFont();
    void closeEvent(QCloseEvent* event) override;

    /** Runs the box in a message frame (close button only) and returns its answer. A
     *  non-null styleKey and a non-empty titleObjectName are given to the frame. */
    int runInFrame(const char* styleKey = nullptr, const QString& titleObjectName = QString());

    QPushButton* m_firstButton = nullptr;
    QPushButton* m_secondButton = nullptr;
    QPushButton* m_thirdButton = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QLabel* m_noteLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_inputLabel = nullptr;
    QLineEdit* m_lineEdit = nullptr;
    QWidget* m_contentWidget = nullptr;

private:
    void resetOptionalRows();
};

// Message boxes filled in one step.
class MyMessageBox : public CMessageBox {
    Q_OBJECT
public:
    MyMessageBox(const QString& title, const QString& text, QWidget* parent = nullptr,
                 Qt::WindowFlags flags = Qt::WindowFlags());
    MyMessageBox(const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                 QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    MyMessageBox(const QString& title, const QString& text, const QString& inputLabel,
                 QMessageBox::StandardButtons buttons, QWidget* parent = nullptr,
                 Qt::WindowFlags flags = Qt::WindowFlags());
    explicit MyMessageBox(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
};
