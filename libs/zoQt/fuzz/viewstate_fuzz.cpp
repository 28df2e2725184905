// A view's saved state comes back from a settings file: any bytes are restored into a list
// view, both while it has no model (the rows kept pending) and on a model with rows.
#include "zolistview.h"

#include "support/fuzzapp.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QStringListModel>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::offscreenApplication<QApplication>("viewstate_fuzz");
    // The views live across inputs: making widgets would cost more than restoring.
    static QStringListModel* model = new QStringListModel(QStringList({"a", "b", "c", "d", "e", "f", "g"}));
    static ZoQListView* pending = [] {
        auto* view = new ZoQListView;
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return view;
    }();
    static ZoQListView* filled = [] {
        auto* view = new ZoQListView;
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setModel(model);
        return view;
    }();

    const QByteArray state(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Without a model the rows wait; never more than the bytes carry.
    pending->resetCurrent();
    pending->restoreState(state);
    if (pending->pendingRows().size() > qsizetype(size / 4))
        __builtin_trap();

    filled->resetCurrent();
    filled->restoreState(state);
    const QByteArray again = filled->saveState();
    // Never more rows than the model has, and always the count and the current row.
    if (again.size() < 8 || again.size() > 8 + 4 * model->rowCount())
        __builtin_trap();
    return 0;
}
