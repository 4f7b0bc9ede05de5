#pragma once
// The display settings dialog: edits the plant view's display settings
// (fan box size, state colours and icons, text, zone colour and
// transparency, zoom levels, tooltip time, background picture, lock time)
// on four pages. Closing applies the values to the settings object with
// right 2000 and stores them through the API object with right 2002; a
// cancel applies nothing. Either way the owner is told that the options
// changed and that the dialog closed. Non-modal; frees itself on closing.

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;
class TData;
class TGraphicsData;

class Tf_Optionen : public QDialog
{
    Q_OBJECT
public:
    Tf_Optionen(QWidget *owner, TGraphicsData *settings, TData *data);
    ~Tf_Optionen() override;

    // Colour of a colour box (its own colour, black or white text); the
    // text is white when red, green and blue are at most 80 each, or when
    // blue is above 0 and green below 80.
    static bool WhiteTextOn(const QColor &color);
    // Transparency slider and stored alpha.
    static int SliderOfAlpha(int alpha);
    static int AlphaOfSlider(int slider);

    // The colour choice of a state button (tag 1 to 6).
    void ChooseStateColor(int tag);
    void ChooseColor(QLineEdit *box);
    // The picture file dialog for an icon or the background box.
    void ChooseFile(QLineEdit *box);
    // Loads the background picture of its box into the preview.
    void ShowBackgroundPreview();
    void PaintColorBoxes();
    // The colour of a colour box as the operator reads it: a swatch and
    // "#RRGGBB" beside the box, which keeps the stored form.
    QLabel *ColorName(QLineEdit *box) const { return FColorNames.value(box); }
    // The values of the table written into the settings object (right 2000).
    void Apply();

    QTabWidget *pc_Options;
    QLineEdit *e_FanWidth, *e_FanHeight, *e_FanMargin;
    // OK, failure, warning, no communication, unknown, scanned (tags 1 to 6).
    QLineEdit *e_StateColor[6];
    QToolButton *b_StateColor[6];
    QLineEdit *e_StateIcon[6];
    QToolButton *b_StateIcon[6];
    QCheckBox *cb_SeparateIcons, *cb_ShowScanned;
    QLineEdit *e_FontColor, *e_ZoneColor;
    QToolButton *b_FontColor, *b_ZoneColor;
    QCheckBox *cb_TextBelow;
    QSlider *tb_Transparency;
    QLabel *l_Transparency;
    QCheckBox *cb_ZoneView, *cb_MaximizeGroup;
    QLineEdit *e_Zoom[4];
    QCheckBox *cb_BitmapZoom;
    QLineEdit *e_StandardZoom;
    QLineEdit *e_TooltipTime;
    QLineEdit *e_Background;
    QToolButton *b_Background;
    QLabel *i_Background;
    QLineEdit *e_LockTime;
    QPushButton *b_Help, *b_Cancel, *b_OK;

    bool FCancelled = false;

private:
    QHash<QLineEdit *, QLabel *> FColorNames;
    // The box with its colour name beside it, for the page's grid.
    QWidget *withColorName(QLineEdit *box);
    void showColorName(QLineEdit *box);

public:

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    // The four pages and the button row, in the order of their tabs.
    void buildFanPage();
    void buildTextPage();
    void buildZoomPage();
    void buildMiscPage();
    void buildButtons();
    // Opening: the first page, the values, and the controls the user's
    // rights leave enabled.
    void fillAndApplyRights();
    void fill();
    // The first number box that holds no number, or the text colour box when
    // its text is no colour; null when all can be applied.
    QLineEdit *firstBadField(QString *name) const;
    QString fieldName(QLineEdit *box) const;
    QList<QLineEdit *> numberBoxes() const;
    QList<QLineEdit *> colorBoxes() const;

    TGraphicsData *FSettings;
    TData *FData;
};
