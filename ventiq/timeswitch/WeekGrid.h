#pragma once
// The week program editor shared by the time switch dialog and the IO time
// program form: 7 rows (Sunday first) of 96 quarter-hour cells, a day-name
// column, a line after every full hour, a click toggles a cell between '0'
// and '1'; above it a ruler with hour ticks, labels every six hours, moon and
// sun, and the time of the quarter hour under the mouse at its left end.
// Also the template files: exactly 7 lines of exactly 96 '0' or '1'.

#include <QColor>
#include <QStringList>
#include <QWidget>

class QAction;
class TWeekGrid;

class TWeekRuler : public QWidget
{
    Q_OBJECT
public:
    explicit TWeekRuler(TWeekGrid *grid, QWidget *parent = nullptr);
    // The text written at the left end ("%2d:%.2d"); empty: none.
    QString TimeText() const { return FTimeText; }
    void SetTimeText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TWeekGrid *FGrid;
    QString FTimeText;
};

class TWeekGrid : public QWidget
{
    Q_OBJECT
public:
    // The narrowest day column; it grows to the longest day name.
    static constexpr int kDayColumnWidth = 75;
    // The narrowest quarter-hour cell; the cells grow with the widget.
    static constexpr int kMinCellWidth = 7;

    // oneColour: the colour of '1' cells; rowHeight in pixels.
    TWeekGrid(const QColor &oneColor, int rowHeight, QWidget *parent = nullptr);

    // 7 rows of 96 characters.
    const QStringList &Rows() const { return FRows; }
    void SetRows(const QStringList &rows);
    // Cut into rows of 96 (a shorter rest dropped), filled up with '0' rows.
    void SetPattern(const QString &pattern);
    QString Pattern() const { return FRows.join(QString()); }
    void Clear();
    void SetEditable(bool on) { FEditable = on; }
    bool Editable() const { return FEditable; }
    // Toggles quarter hour column (1..96) of row (0..6).
    void Toggle(int row, int column);
    // The cell under a point: column 1..96 and row 0..6, false elsewhere.
    bool CellAt(const QPoint &p, int &row, int &column) const;
    QPoint CellCenter(int row, int column) const;
    int CurrentColumn() const { return FCurrentColumn; }
    TWeekRuler *Ruler() const { return FRuler; }
    void SetRuler(TWeekRuler *ruler) { FRuler = ruler; }
    QColor OneColor() const { return FOneColor; }
    QColor DayColor;

    // The width of a quarter-hour cell at the widget's present width.
    int CellWidth() const;
    // The day names' column: the longest name with room on both sides.
    int DayColumnWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static QString TimeTextOfColumn(int column);

Q_SIGNALS:
    void Changed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    QColor FOneColor;
    int FRowHeight;
    QStringList FRows;
    bool FEditable = true;
    int FCurrentColumn = 1;
    TWeekRuler *FRuler = nullptr;
    // A drag from a pressed cell: the rows as they were before the press and
    // the value the pressed cell took; every cell of the rectangle between
    // the pressed cell and the pointer takes that value.
    int FDragRow = -1, FDragColumn = -1;
    QChar FDragValue;
    QStringList FDragStart;
    void DragTo(int row, int column);
};

namespace WeekTemplate {
// Reads a template; false with the reason ("File format error" for a file
// that breaks the rules) in *error.
bool Load(const QString &fileName, QStringList &rows, QString *error);
bool Save(const QString &fileName, const QStringList &rows, QString *error);
// ".txt" appended when the first filter was chosen and the name does not end
// in it (any case).
QString WithExtension(const QString &fileName, bool firstFilter);
// A pattern of exactly 672 '0' or '1'.
bool IsValidPattern(const QString &pattern);
// The grid's rows from a template file, or the reason in a message box
// (false) with the grid as it was.
bool LoadInto(TWeekGrid &grid, const QString &fileName);
// The grid's rows to a template file (WithExtension applied), or the reason
// in a message box (false).
bool SaveFrom(const TWeekGrid &grid, const QString &fileName, bool firstFilter);
// The load and save actions of a dialog: each asks for a file (the
// template filter or all files), then loads into or saves from the grid.
void ConnectActions(QWidget *dialog, TWeekGrid &grid, QAction *load, QAction *save);
} // namespace WeekTemplate

// The day names, Sunday first.
QStringList DayNames();
