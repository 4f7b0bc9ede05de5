#pragma once
// The failure log of the active configuration as a table: filter, refresh
// (also automatic), CSV export, printing, mailing the list, acknowledging,
// deleting selected or expired failures, and the failure reactions. Rows
// are the positions of the failure list; sorting by a column sorts the list
// itself, so acknowledge and delete act on the rows shown.

#include "ventiq/alarms/UpFehlerListe.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QActionGroup;
class QLabel;
class QProgressBar;
class QTableView;
class QTimer;
class TFilter;

class TFailureTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { colDate, colTime, colInterface, colFan, colFailure, colReceipted, colCount };
    explicit TFailureTableModel(QObject *parent)
        : QAbstractTableModel(parent)
    {
    }
    void SetList(TFailureList *list) { FList = list; }
    // Clears the table and sets the row count.
    void SetRowCount(int rows);
    // Repaints every cell.
    void Refresh();
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : colCount; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QColor FColorOK, FColorWarning, FColorFailure, FColorTimeout;
    // The background of a cell (the failure column by failure word, the
    // others by row).
    QColor CellColor(int row, int column) const;

private:
    TFailureList *FList = nullptr;
    int FRows = 0;
};

class Tf_FehlerListe : public QMainWindow
{
    Q_OBJECT
public:
    Tf_FehlerListe(QWidget *owner, TData *data);
    ~Tf_FehlerListe() override;

    std::unique_ptr<TFailureList> FFailureList;
    bool FIsAutoRefresh = false;
    QPointer<TFilter> FFilter;

    TFailureTableModel *FModel;
    QTableView *vst_Failures;
    QLabel *sb_Panel1, *sb_Panel2, *sb_Panel3, *i_AutoRefresh, *i_Filter;
    QProgressBar *g_LoadProgress;
    QTimer *LoadTimer, *AutoRefreshTimer;
    // sb_NewRows: how many failures were logged since the last load (the
    // list shows them after Refresh); NewRowsTimer asks for them.
    QLabel *sb_NewRows;
    QTimer *NewRowsTimer;
    QAction *mi_PrintPreview;
    QAction *mi_Export, *mi_Print, *mi_Mail, *mi_FailureReactions, *mi_SelectAll, *mi_Acknowledge, *mi_DeleteExpired,
        *mi_DeleteSelected, *mi_Refresh, *mi_Filter, *mi_AutoOff, *mi_Auto1, *mi_Auto5, *mi_Auto60, *mi_Help;
    // Number of loads finished (tests wait for it).
    int FLoads = 0;

    using TRangeHandler = std::function<void(int startRow, int endRow, bool all)>;
    void ApplyToSelection(bool clearFirst, const TRangeHandler &handler);
    void AcknowledgeRange(int startRow, int endRow, bool all);
    void DeleteRange(int startRow, int endRow, bool all);
    void StartReload();
    void LoadNow();
    void SelectAllRows();
    void Acknowledge();
    void DeleteSelected();
    void DeleteExpired();
    void ShowFilter();
    void Export();
    // previewOnly: the pages go to the preview whether a printer exists or not.
    void PrintList(bool previewOnly = false);
    // Where a print goes: a printer (*index) or a PDF file (*pdfFile), or,
    // without a printer and when offered, the preview (*preview). False for
    // cancelled.
    bool ChoosePrintTarget(QWidget *parent, bool offerPreview, bool *preview, QString *pdfFile, int *index);
    // The preview's Print: the chosen printer or file, then what came of it.
    void PrintFromPreview(QWidget *preview, const std::function<void()> &print);
    void CheckForNewRows();
    void fitTextColumns();
    void fitWindowToColumns();
    void MailList();
    void SetAutoRefresh(int minutes);
    void SortByColumn(int column);
    void UpdateStatusPanels();

    // The save dialog and the printer setup (tests answer them): the chosen
    // file name (empty: cancelled); the chosen printer's index in the
    // printer list (-1: cancelled).
    static std::function<QString(QWidget *)> &SaveDialogHook();
    static std::function<int(QWidget *)> &PrinterSetupHook();

Q_SIGNALS:
    void Loaded();

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The window's parts, in the order the constructor makes them.
    QActionGroup *createActions();
    void buildMenusAndToolBar(QActionGroup *autoGroup);
    void buildTable();
    // The status bar: three panels of our own, the progress bar over the third.
    void buildStatusBar();
    void connectTimersAndActions();
    // Opening: rights, an unfiltered start, the list, colours, first load.
    void openList();
    // ApplyToSelection; a failure ends the wait cursor and the progress bar
    // and is logged with the text failure.
    void applyToSelectionLogged(bool clearFirst, const TRangeHandler &handler, const QString &failure);
    void setProgress(int p);
    void placeProgressBar();
    TData *FData;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

// The one failure list window (null while none is open).
extern QPointer<Tf_FehlerListe> f_FehlerListe;
// The menu's entry: shows the window, creating it when none exists.
Tf_FehlerListe *ShowFailureList(QWidget *owner, TData *data);
