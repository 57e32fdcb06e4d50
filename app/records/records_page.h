#pragma once

#include "submit_record.h"

#include <QWidget>

class QLabel;
class QTableView;
class RecordsModel;

// The page "本次记录": this run's submits, newest first, with their counts and a CSV copy.
// The list collects from the start; the page's controls are made when it is first shown,
// so that the window's start-up does not pay for them.
class RecordsPage : public QWidget {
    Q_OBJECT
public:
    explicit RecordsPage(QWidget* parent = nullptr);

    // Adds the judged submit, stamped with the time now.
    void record(const SubmitRecord& submit);
    RecordsModel* model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void showCounts();
    void exportCsv();

    RecordsModel* model_;
    QLabel* summary_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* exportNote_ = nullptr;
};
