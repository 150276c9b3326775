// The text grid behind the DATA page.
#include "ui/widgets/TextGrid.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>

// Keeps a fixed-size grid of strings in one row-major vector and presents it to a Qt table view,
// with stored row 0 as the horizontal header and the later rows as the view's body. Writes come in
// through setText(), which stores a changed text and calls changed() to signal the one header
// section or cell affected; the view then asks headerData() or data() for it. Stored rows are
// therefore one ahead of model rows, and each crossing between the two has to shift by one. The
// grid widget owns its model, hides the row header and passes its own font on to the header row.
TextGridModel::TextGridModel(int columns, int rows, QObject* parent)
    : QAbstractTableModel(parent),
      m_columns(columns),
      m_rows(rows),
      m_texts(static_cast<std::size_t>(columns * rows))
{
}

// A position outside the grid gives a null QString; headerData() relies on this for its section
// number.
QString TextGridModel::text(int column, int row) const
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return {};
    return cell(column, row);
}

void TextGridModel::setText(int column, int row, const QString& text)
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return;
    // A reference into the vector, so the assignment below writes the cell itself. With 4 columns,
    // column 2 of row 5 is element 5 * 4 + 2 = 22.
    QString& current = cell(column, row);
    if (current == text)
        return;
    current = text;
    changed(column, row);
}

void TextGridModel::setText(int column, int row, std::string_view latin1)
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return;
    QString& current = cell(column, row);
    // Compared without building a QString: most refreshes find the text unchanged.
    const QLatin1StringView incoming(latin1.data(), static_cast<qsizetype>(latin1.size()));
    if (current == incoming)
        return;
    // Each byte becomes one character, so the caller must pass Latin-1; a UTF-8 sequence of two
    // bytes would show as two characters.
    current = incoming;
    changed(column, row);
}

void TextGridModel::changed(int column, int row)
{
    if (row == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    } else {
        // Stored row 5 is model row 4; stored row 1 is the first body row, model row 0.
        const QModelIndex at = index(row - 1, column);
        Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
    }
}

int TextGridModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, hence 0 for a valid parent. The header row is not counted:
    // 10 stored rows give 9 here, while the grid's own rowCount() gives 10.
    return parent.isValid() ? 0 : m_rows - 1;
}

int TextGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
        case Qt::DisplayRole:
            // Undoes the shift made in changed(): model row 4 reads stored row 5.
            return cell(index.column(), index.row() + 1);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        case Qt::BackgroundRole:
            // The first column is fixed: it wears the header's colour.
            if (index.column() == 0)
                return QApplication::palette().button();
            // An empty value leaves the colour to the view's own palette and style.
            return {};
        case Qt::ForegroundRole:
            if (index.column() == 0)
                return QApplication::palette().buttonText();
            return {};
        default:
            return {};
    }
}

QVariant TextGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return text(section, 0);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role == Qt::FontRole)
        return m_headerFont;
    return {};
}

void TextGridModel::setHeaderFont(const QFont& font)
{
    m_headerFont = font;
    // The signal makes the header ask for its sections again, and so pick up the new font through
    // Qt::FontRole.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

Qt::ItemFlags TextGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Fixed cells take no part in a selection; no cell is editable.
    if (index.column() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

TextGrid::TextGrid(int columns, int rows, QWidget* parent, const std::optional<QFont>& font)
    : TextGrid(new TextGridModel(columns, rows), parent, font)
{
}

TextGrid::TextGrid(TextGridModel* model, QWidget* parent, const std::optional<QFont>& font)
    : QTableView(parent), m_model(model)
{
    m_model->setParent(this);
    if (font)
        setFont(*font);
    // Hidden before the model arrives: a visible row header would measure every row's section
    // to size itself.
    verticalHeader()->hide();
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setTracking(true);
    horizontalScrollBar()->setTracking(true);

    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setSectionsMovable(false);
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
        header->setMinimumSectionSize(1);
    }
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
}

void TextGrid::changeEvent(QEvent* event)
{
    // The header row is part of the grid and wears the grid's font. Under a style sheet the
    // header view would keep the application's font, so the model names the font as well.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        horizontalHeader()->setFont(font());
        m_model->setHeaderFont(font());
    }
    QTableView::changeEvent(event);
}

void TextGrid::setDefaultColWidth(int width)
{
    horizontalHeader()->setDefaultSectionSize(width);
}

void TextGrid::setDefaultRowHeight(int height)
{
    // The row header is hidden, but its section size still sets the height of the body rows. The
    // header row is given the same height so that it looks like one more row of the grid.
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
}
