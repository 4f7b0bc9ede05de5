/*
 * Draws and edits a week of quarter-hour cells and moves it to and from template files. The rows
 * of '0' and '1' characters are the only state of the pattern: painting reads them, and mouse
 * input changes them through Toggle and DragTo, the two methods that emit Changed. The ruler takes
 * its geometry from the grid, and the grid sends it the time text to show. Template functions
 * check a file completely before the grid gets its rows.
 */
#include "ventiq/timeswitch/WeekGrid.h"

#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"

#include <QAction>
#include <QSizePolicy>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

namespace {
QString zeroRow() { return QString(96, QLatin1Char('0')); }
} // namespace

// The position in this list is the row index that paintEvent uses. The names are translated on
// each call, so they follow the language in force at that moment.
QStringList DayNames()
{
    return {QCoreApplication::translate("TWeekGrid", "Sunday"),   QCoreApplication::translate("TWeekGrid", "Monday"),
            QCoreApplication::translate("TWeekGrid", "Tuesday"),  QCoreApplication::translate("TWeekGrid", "Wednesday"),
            QCoreApplication::translate("TWeekGrid", "Thursday"), QCoreApplication::translate("TWeekGrid", "Friday"),
            QCoreApplication::translate("TWeekGrid", "Saturday")};
}

TWeekRuler::TWeekRuler(TWeekGrid *grid, QWidget *parent)
    : QWidget(parent)
    , FGrid(grid)
{
    setObjectName(QStringLiteral("WeekRuler"));
    // Grid and ruler now hold plain pointers to each other and neither owns the other, so both
    // must exist while either still handles events.
    grid->SetRuler(this);
    setFixedHeight(40);
}

QSize TWeekRuler::sizeHint() const { return QSize(FGrid->sizeHint().width(), 40); }
QSize TWeekRuler::minimumSizeHint() const { return QSize(FGrid->minimumSizeHint().width(), 40); }

void TWeekRuler::SetTimeText(const QString &text)
{
    if (text == FTimeText)
        return;
    FTimeText = text;
    update();
}

void TWeekRuler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // Offsets and cell width come from the grid, so the marks meet its hour lines only if both
    // widgets start at the same x. With a day column of 75 and cells of 10 pixels, 6:00 is at 75 +
    // 6 * 4 * 10 = 315.
    const int x0 = FGrid->DayColumnWidth();
    const int cell = FGrid->CellWidth();
    const int bottom = height() - 1;
    p.setPen(Qt::black);
    p.drawLine(x0, bottom, x0 + 96 * cell, bottom);
    QFont small = font();
    // A font set in pixels reports a point size of -1; the lower limit of 6 covers that case as
    // well as very small fonts.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
    p.setFont(small);
    for (int h = 0; h <= 24; ++h) {
        const int x = x0 + h * 4 * cell;
        const bool major = h % 6 == 0;
        p.drawLine(x, bottom, x, bottom - (major ? 10 : 5));
        if (major) {
            const QString label = QString::number(h) + QStringLiteral(":00");
            const int w = p.fontMetrics().horizontalAdvance(label);
            // Centred on its mark, but never past the ruler's end: "24:00"
            // at the right edge was cut to "24:0".
            p.drawText(std::clamp(x - w / 2, 0, std::max(0, width() - w - 1)), bottom - 12, label);
        }
    }
    // Moon above midnight, sun above noon.
    auto moon = [&](int x) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 90, 140));
        p.drawEllipse(QPoint(x, 7), 5, 5);
        p.setBrush(palette().window());
        // A second disc in the window colour cuts the first one to a crescent, which works because
        // the background was filled with the same colour.
        p.drawEllipse(QPoint(x + 3, 5), 4, 4);
    };
    moon(x0);
    moon(x0 + 96 * cell);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 190, 0));
    p.drawEllipse(QPoint(x0 + 48 * cell, 7), 5, 5);
    if (!FTimeText.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        // The moon and sun were drawn without a pen, and text needs one.
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, x0 - 4, height()), Qt::AlignLeft | Qt::AlignVCenter, FTimeText);
    }
}

TWeekGrid::TWeekGrid(const QColor &oneColor, int rowHeight, QWidget *parent)
    : QWidget(parent)
    , DayColor(palette().color(QPalette::Button))
    , FOneColor(oneColor)
    , FRowHeight(rowHeight)
{
    setObjectName(QStringLiteral("WeekGrid"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Gives the grid its seven rows before anything can index them.
    Clear();
    // As wide as the dialog lets it be, as high as its seven rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumSize(minimumSizeHint());
}

// Whole pixels only, with one kept for the closing line. A width of 1000 with a day column of 75
// gives 924 / 96 = 9, and the remaining 60 pixels stay empty at the right. Below the minimum the
// cells no longer shrink.
int TWeekGrid::CellWidth() const { return std::max(kMinCellWidth, (width() - DayColumnWidth() - 1) / 96); }

int TWeekGrid::DayColumnWidth() const
{
    int widest = 0;
    for (const QString &day : DayNames())
        widest = std::max(widest, fontMetrics().horizontalAdvance(day));
    // The name starts 4 pixels in and keeps 8 pixels from the grid.
    return std::max(kDayColumnWidth, widest + 12);
}
// Prefers cells of 10 pixels; the extra pixel each way holds the closing border line.
QSize TWeekGrid::sizeHint() const { return QSize(DayColumnWidth() + 96 * 10 + 1, 7 * FRowHeight + 1); }
QSize TWeekGrid::minimumSizeHint() const { return QSize(DayColumnWidth() + 96 * kMinCellWidth + 1, 7 * FRowHeight + 1); }

void TWeekGrid::Clear()
{
    FRows.clear();
    for (int i = 0; i < 7; ++i)
        FRows << zeroRow();
    update();
}

// Surplus rows are dropped and absent ones become '0' rows, but the length of a row is not
// checked: callers must pass 96 characters each, because Toggle and DragTo index up to column 96.
// Changed is not emitted.
void TWeekGrid::SetRows(const QStringList &rows)
{
    FRows = rows.mid(0, 7);
    while (FRows.size() < 7)
        FRows << zeroRow();
    update();
}

void TWeekGrid::SetPattern(const QString &pattern)
{
    QStringList rows;
    // A pattern of 200 characters gives two rows, from 0 and 96; the last 8 characters are dropped
    // and SetRows adds five '0' rows.
    for (int i = 0; i + 96 <= pattern.size() && rows.size() < 7; i += 96)
        rows << pattern.mid(i, 96);
    SetRows(rows);
}

QString TWeekGrid::TimeTextOfColumn(int column)
{
    // Columns count from 1, and the text is the start of the quarter hour: column 30 gives 29 / 4
    // = 7 hours and 29 % 4 = 1 quarter, so " 7:15".
    const int h = (column - 1) / 4, m = ((column - 1) % 4) * 15;
    return QString::asprintf("%2d:%.2d", h, m);
}

bool TWeekGrid::CellAt(const QPoint &p, int &row, int &column) const
{
    // Tested before dividing, since integer division rounds towards zero: a point 3 pixels left of
    // the first cell would otherwise count as column 1. On false, row and column may be unset or
    // out of range.
    if (p.x() < DayColumnWidth() || p.y() < 0)
        return false;
    column = (p.x() - DayColumnWidth()) / CellWidth() + 1;
    row = p.y() / FRowHeight;
    return column >= 1 && column <= 96 && row >= 0 && row < 7;
}

QPoint TWeekGrid::CellCenter(int row, int column) const
{
    const int cell = CellWidth();
    return QPoint(DayColumnWidth() + (column - 1) * cell + cell / 2, row * FRowHeight + FRowHeight / 2);
}

// Cells out of range are ignored without a signal. The editable flag is not tested here but in
// mousePressEvent, so code can toggle a read-only grid.
void TWeekGrid::Toggle(int row, int column)
{
    if (row < 0 || row >= 7 || column < 1 || column > 96)
        return;
    QString &r = FRows[row];
    r[column - 1] = r[column - 1] == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    update();
    Q_EMIT Changed();
}

void TWeekGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int cell = CellWidth();
    const QStringList days = DayNames();
    for (int r = 0; r < 7; ++r) {
        const int y = r * FRowHeight;
        p.fillRect(QRect(0, y, DayColumnWidth(), FRowHeight), DayColor);
        p.setPen(Qt::black);
        p.drawText(QRect(4, y, DayColumnWidth() - 8, FRowHeight), Qt::AlignLeft | Qt::AlignVCenter, days.value(r));
        for (int c = 1; c <= 96; ++c) {
            const QString row = FRows.value(r);
            // A missing or short row is painted as '0' cells instead of being read past its end.
            const bool one = c - 1 < row.size() && row.at(c - 1) == QLatin1Char('1');
            p.fillRect(QRect(DayColumnWidth() + (c - 1) * cell, y, cell, FRowHeight), one ? FOneColor : Qt::white);
        }
        p.setPen(QColor(160, 160, 160));
        p.drawLine(0, y, DayColumnWidth() + 96 * cell, y);
    }
    p.setPen(Qt::black);
    // Drawn after all rows, because the cell fills would cover the hour lines.
    for (int h = 0; h <= 24; ++h) {
        const int x = DayColumnWidth() + h * 4 * cell;
        p.drawLine(x, 0, x, 7 * FRowHeight);
    }
    p.drawRect(0, 0, DayColumnWidth() + 96 * cell, 7 * FRowHeight);
}

void TWeekGrid::mousePressEvent(QMouseEvent *e)
{
    int row, column;
    if (e->button() != Qt::LeftButton || !CellAt(e->position().toPoint(), row, column))
        return;
    // Set for a read-only grid too, since the ruler falls back to this column when the mouse
    // leaves.
    FCurrentColumn = column;
    if (!FEditable)
        return;
    // Copied before the toggle, so that DragTo can restore cells, while FDragValue below is read
    // after it to get the new value.
    FDragStart = FRows;
    Toggle(row, column);
    FDragRow = row;
    FDragColumn = column;
    FDragValue = FRows[row][column - 1];
}

void TWeekGrid::mouseMoveEvent(QMouseEvent *e)
{
    int row, column;
    if (!CellAt(e->position().toPoint(), row, column))
        return;
    if (FRuler)
        FRuler->SetTimeText(TimeTextOfColumn(column));
    // Mouse tracking delivers moves without a button as well. FDragRow is -1 unless a press on an
    // editable cell started a drag.
    if (FDragRow >= 0 && (e->buttons() & Qt::LeftButton))
        DragTo(row, column);
}

void TWeekGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        FDragRow = -1;
}

void TWeekGrid::DragTo(int row, int column)
{
    // Each move starts again from the rows before the press, so a shrinking rectangle gives cells
    // back. From row 1, column 10 to row 3, column 12 sets 9 cells; moving back to row 2, column
    // 11 leaves 4 set and restores the other 5.
    QStringList rows = FDragStart;
    for (int r = std::min(row, FDragRow); r <= std::max(row, FDragRow); ++r)
        for (int c = std::min(column, FDragColumn); c <= std::max(column, FDragColumn); ++c)
            rows[r][c - 1] = FDragValue;
    FCurrentColumn = column;
    // Moves inside the same cell change nothing and must not emit Changed.
    if (rows == FRows)
        return;
    FRows = rows;
    update();
    Q_EMIT Changed();
}

void TWeekGrid::leaveEvent(QEvent *)
{
    // With focus the ruler returns to the last pressed or dragged column, not the last one hovered
    // over; without focus it is emptied.
    if (FRuler)
        FRuler->SetTimeText(hasFocus() ? TimeTextOfColumn(FCurrentColumn) : QString());
}

void TWeekGrid::focusInEvent(QFocusEvent *e)
{
    // While the mouse is over the grid, mouseMoveEvent decides the text.
    if (FRuler && !underMouse())
        FRuler->SetTimeText(TimeTextOfColumn(FCurrentColumn));
    QWidget::focusInEvent(e);
}

namespace WeekTemplate {

bool IsValidPattern(const QString &pattern)
{
    // 7 days of 96 quarter hours; an empty pattern fails here.
    if (pattern.size() != 672)
        return false;
    for (QChar c : pattern)
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return false;
    return true;
}

bool Load(const QString &fileName, QStringList &rows, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // A template is small; anything far larger is not one.
    const QByteArray data = f.read(64 * 1024);
    // Latin-1 turns each byte into one character, so the length test below counts bytes and no
    // decoding error can occur.
    QStringList lines = QString::fromLatin1(data).split(QLatin1Char('\n'));
    // The newline that ends the last row leaves one empty part. Only that one is removed, so a
    // further blank line makes eight lines and the file is refused.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Unread bytes mean the file was larger than the limit, so it is refused even if the part read
    // looks right.
    bool ok = f.atEnd() && lines.size() == 7;
    for (QString &l : lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        ok = ok && l.size() == 96;
        for (QChar c : l)
            ok = ok && (c == QLatin1Char('0') || c == QLatin1Char('1'));
    }
    if (!ok) {
        if (error)
            *error = QCoreApplication::translate("TWeekGrid", "File format error");
        return false;
    }
    // Assigned only after all checks, so a refused file leaves the caller's rows as they were.
    rows = lines;
    return true;
}

bool Save(const QString &fileName, const QStringList &rows, QString *error)
{
    // Writes go to a temporary file that replaces the target in commit(), so a failed save keeps
    // the old template. Write errors also show up there, which is why the single writes are not
    // checked.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    for (const QString &r : rows)
        f.write(r.toLatin1() + "\r\n");
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString WithExtension(const QString &fileName, bool firstFilter)
{
    // With the first filter "week" becomes "week.txt" and "week.dat" becomes "week.dat.txt", while
    // "week.TXT" stays.
    if (firstFilter && !fileName.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        return fileName + QStringLiteral(".txt");
    return fileName;
}

bool LoadInto(TWeekGrid &grid, const QString &fileName)
{
    QStringList rows;
    QString error;
    if (!Load(fileName, rows, &error)) {
        MessageBoxes::Error(QCoreApplication::translate("TWeekGrid", "Failure while loading file %1.\r\nReason: %2").arg(fileName, error));
        return false;
    }
    grid.SetRows(rows);
    return true;
}

bool SaveFrom(const TWeekGrid &grid, const QString &fileName, bool firstFilter)
{
    const QString name = WithExtension(fileName, firstFilter);
    QString error;
    if (!Save(name, grid.Rows(), &error)) {
        MessageBoxes::Error(QCoreApplication::translate("TWeekGrid", "Failure while saving file %1.\r\nReason: %2").arg(name, error));
        return false;
    }
    return true;
}

// The handlers hold the grid by reference, so it must live as long as they can fire. The dialog is
// their context object, which ends the connections when it is destroyed.
void ConnectActions(QWidget *dialog, TWeekGrid &grid, QAction *load, QAction *save)
{
    // A function, not a stored string, so the text is translated when the action fires.
    const auto templates = [] { return QCoreApplication::translate("TWeekGrid", "Time switch template (*.txt)"); };
    const auto filters = [templates] { return templates() + QStringLiteral(";;") + QCoreApplication::translate("TWeekGrid", "All files (*.*)"); };
    QObject::connect(load, &QAction::triggered, dialog, [dialog, &grid, filters] {
        const QString f = QFileDialog::getOpenFileName(dialog, QCoreApplication::translate("TWeekGrid", "Load template"),
                                                       TData::DialogStart(QStringLiteral("timetemplate")), filters());
        if (!f.isEmpty()) {
            TData::RememberDialogFolder(QStringLiteral("timetemplate"), f);
            LoadInto(grid, f);
        }
    });
    QObject::connect(save, &QAction::triggered, dialog, [dialog, &grid, templates, filters] {
        QString chosen;
        const QString f = QFileDialog::getSaveFileName(dialog, QCoreApplication::translate("TWeekGrid", "Save as template"),
                                                       TData::DialogStart(QStringLiteral("timetemplate")), filters(), &chosen);
        if (!f.isEmpty()) {
            TData::RememberDialogFolder(QStringLiteral("timetemplate"), f);
            // The dialog returns the chosen filter as text, so it is compared with the same
            // translation that built the list.
            SaveFrom(grid, f, chosen == templates());
        }
    });
}

} // namespace WeekTemplate
