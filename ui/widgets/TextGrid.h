// A read-only grid of texts addressed by (column, row) as the rest of the program sees it:
// row 0 is the fixed header row, column 0 the fixed first column.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <QTableView>

#include <optional>
#include <string_view>
#include <vector>

// Holds every cell's text. The view shows rows 1 and on as its rows; row 0 is its header.
class TextGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TextGridModel(int columns, int rows, QObject* parent = nullptr);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    QString text(int column, int row) const;
    // A text that equals the cell's leaves the cell and the view alone.
    void setText(int column, int row, const QString& text);
    void setText(int column, int row, std::string_view latin1);
    // The font the header row is painted in.
    void setHeaderFont(const QFont& font);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString& cell(int column, int row) { return m_texts[row * m_columns + column]; }
    const QString& cell(int column, int row) const { return m_texts[row * m_columns + column]; }
    void changed(int column, int row);

    int m_columns;
    int m_rows;
    std::vector<QString> m_texts;
    QFont m_headerFont;
};

class TextGrid : public QTableView {
    Q_OBJECT
public:
    // Given a font, the grid and its header row wear it from the start, so that the header is
    // measured in it alone and no other font is loaded for that.
    TextGrid(int columns, int rows, QWidget* parent = nullptr,
             const std::optional<QFont>& font = std::nullopt);
    // A grid over a model of its own kind, which the grid takes over.
    explicit TextGrid(TextGridModel* model, QWidget* parent = nullptr,
                      const std::optional<QFont>& font = std::nullopt);

    int colCount() const { return m_model->columns(); }
    int rowCount() const { return m_model->rows(); }
    QString cellText(int column, int row) const { return m_model->text(column, row); }
    void setCellText(int column, int row, const QString& text)
    {
        m_model->setText(column, row, text);
    }
    void setCellText(int column, int row, std::string_view latin1)
    {
        m_model->setText(column, row, latin1);
    }

    void setDefaultColWidth(int width);
    void setDefaultRowHeight(int height);

protected:
    void changeEvent(QEvent* event) override;

private:
    TextGridModel* m_model;
};
