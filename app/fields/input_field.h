#pragma once

#include <QLineEdit>

#include <functional>

class ScanGuard;

// What every input field of the window shares: each typed character goes through the
// window's key handler before the field sees it (the handler may set it to 0 to discard
// it), Enter and Esc are then offered to the window as dialog keys, focus from the
// keyboard or the program selects the whole text, and leaving for another control of the
// window is reported as exited(). Every typed character is first shown to the window's scan
// guard, once the window has handed it one.
class InputField : public QLineEdit {
    Q_OBJECT
public:
    using KeyHandler = std::function<void(QObject* sender, QChar& key)>;
    using DialogKeyHandler = std::function<void(int key, Qt::KeyboardModifiers modifiers)>;

    explicit InputField(QWidget* parent = nullptr);

    void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
    void setDialogKeyHandler(DialogKeyHandler handler) { dialogKeyHandler_ = std::move(handler); }
    // A field that takes scans (a barcode field) takes a scanner's burst in place of its text;
    // any other field refuses it (see ScanGuard).
    void setScanGuard(ScanGuard* guard, bool takesScans) {
        scanGuard_ = guard;
        takesScans_ = takesScans;
    }

signals:
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Per kind: how a typed character is read, inserted and limited, and how pastes go.
    virtual QChar translateTyped(QChar typed) const { return typed; }
    virtual void typeCharacter(QChar character) = 0;
    virtual QString limitInsertion(const QString& text) const { return text; }
    virtual void pasteText() = 0;
    virtual bool offersDialogKeys() const { return true; }
    virtual bool hasEditMenu() const { return true; }
    virtual void selectOnFocus() { selectAll(); }
    virtual void entered() {}
    virtual void left() {}

    // The clipboard's text up to its first line break.
    static QString clipboardLine();
    // Room left for new characters under a limit, the selection being replaced.
    qsizetype roomUnder(int limit) const;

private:
    void handleTyped(QChar typed, QKeyEvent* event);
    static bool isFocusChangeWithinWindow(Qt::FocusReason reason);

    KeyHandler keyHandler_;
    DialogKeyHandler dialogKeyHandler_;
    ScanGuard* scanGuard_ = nullptr;
    bool takesScans_ = false;
};
