#pragma once
// The data page of a measure window: the grid of data_grid_model.h with a double-height
// heading row (long measure names wrap onto a second line) and a time column wide enough for
// a full date and time.
#include <QTableView>

namespace ov::viewer {

class DataGridModel;
class ViewerDocument;

class DataGridPage : public QTableView {
    Q_OBJECT
  public:
    // The document is the window's and outlives the page.
    explicit DataGridPage(ViewerDocument& document, QWidget* parent = nullptr);
    ~DataGridPage() override;

    DataGridModel* gridModel() const { return m_model; }

    // Takes the window's rows, columns and headings again.
    void fill();

  private:
    void sizeColumns();

    DataGridModel* m_model;
};

}  // namespace ov::viewer
