#pragma once

#include <QChar>
#include <QLineEdit>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

// Single-line edit for numbers. It holds no number of its own: the value is
// always parsed from the text. While focused it shows the plain fixed form
// and filters typed keys so the text stays a number with at most `Decimals`
// decimal digits; unfocused it paints the value formatted (with thousands
// separators when `ShowSeparator` is set) and aligned. On leaving it checks
// the range [MinValue, MaxValue] (both 0: no range) and keeps the focus while
// the value is outside it.
//
// Separators come from the module's locale (korva::moduleLocale()), or from
// a locale set on the edit itself with setLocale().
//
// Events, as signals with the sender first (handlers of the form framework):
//   OnEnter, OnExit, OnChange, OnClick, OnDblClick, OnOutOfRange (Sender)
//   OnKeyDown, OnKeyUp (Sender, Key, Shift): Windows virtual key codes; a
//       handler that sets Key to 0 consumes the key
//   OnKeyPress (Sender, Key): the typed character; a null character drops it
class TNumEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(bool ShowSeparator READ ShowSeparator WRITE SetShowSeparator)
    Q_PROPERTY(double Value READ GetValue WRITE SetValue)

public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TNumEdit(QWidget *owner = nullptr);
    ~TNumEdit() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a);
    int Decimals() const { return FDecimals; }
    void SetDecimals(int d); // clamped to 0..255
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double v) { FMaxValue = v; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double v) { FMinValue = v; }
    bool ShowSeparator() const { return FShowSeparator; }
    void SetShowSeparator(bool b);
    double GetValue() const;
    void SetValue(double x);

    // The text painted while unfocused: the number form when ShowSeparator is
    // set, else the fixed form.
    QString FormattedText() const;

    // Pure helpers, also used by the control itself.
    // The number in `text`: digits and the first decimal separator count,
    // everything else is skipped; a minus sign as the first character makes
    // it negative. Never throws; huge digit strings give +-infinity.
    static double ParseNumber(QStringView text, QChar decimalSeparator) noexcept;
    // `x` with `decimals` digits after `decimalSeparator`, rounded half away
    // from zero, without thousands separators ("1234,50"); a zero never
    // carries a sign.
    static QString FormatFixed(double x, int decimals, QChar decimalSeparator);
    // Like FormatFixed, with `groupSeparator` between groups of three integer
    // digits ("1.234,50"); a null `groupSeparator` gives the fixed form.
    static QString FormatNumber(double x, int decimals, QChar decimalSeparator,
                                QChar groupSeparator);

    // Registers the class "TNumEdit" (base "Edit") with the form definition
    // loader: properties Alignment ("taLeftJustify", "taRightJustify",
    // "taCenter"), Decimals, MaxValue, MinValue, ShowSeparator, Value; events
    // OnChange, OnClick, OnDblClick, OnOutOfRange (a beep when unbound).
    // Returns the class names it registered.
    static QStringList registerComponent();

    // The range check run on leaving: false (after OnOutOfRange or a beep,
    // with the text selected and the focus taken back) when the value is
    // outside [MinValue, MaxValue]. Code that moves the focus itself asks it
    // before running the exit handler.
    Q_INVOKABLE bool CheckRange();

    // The system beep for a rejected key or a failed range check.
    virtual void Beep();

    QLocale NumberLocale() const;
    QChar DecimalSeparator() const;
    QChar ThousandSeparator() const;

signals:
    void OnEnter(QObject *Sender);
    void OnExit(QObject *Sender);
    void OnChange(QObject *Sender);
    void OnClick(QObject *Sender);
    void OnDblClick(QObject *Sender);
    void OnOutOfRange(QObject *Sender);
    void OnKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void OnKeyUp(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void OnKeyPress(QObject *Sender, QChar &Key);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void hideEvent(QHideEvent *e) override;

    // The filtering of one typed character; returns the character to apply,
    // or a null character when it is dropped.
    QChar KeyPress(QChar key);

private:
    double ParseValue(const QString &text) const;
    void CheckKey();
    void ToggleSign();
    void HandleDecimalSeparator();
    void LimitDecimals();
    void Reject();
    void RewriteText();
    void ApplyKey(QChar key, QKeyEvent *original);
    bool FitsWidth(const QString &newText) const;
    int SelStart() const;
    int SelLength() const;
    bool WholeTextSelected() const;
    bool EmitKeyEvent(QKeyEvent *e, bool down);

    TAlignment FAlignment = taRightJustify;
    quint8 FDecimals = 2;
    double FMaxValue = 0;
    double FMinValue = 0;
    bool FShowSeparator = true;

    QChar FPendingKey; // only during one KeyPress
    bool FEntered = false; // enter ran and exit has not yet
    bool FMouseEntered = false; // focus came with the current mouse press
};
