#pragma once

#include "app/find/AdvancedFindEnvironment.h"
#include "app/find/AdvancedFindFavorite.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace app {

class AdvancedFindResultsModel;
class AdvancedFindRuleRowView;

// The Advanced Find window's content: "Match All/Any of the following rules", the favourites
// star, Reset and Search; the rule rows; the results table and its count line.
class AdvancedFindViewController : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedFindViewController(AdvancedFindEnvironment environment,
                                        QWidget* parent = nullptr);
    ~AdvancedFindViewController() override;

    void resetRules();
    void performSearch();
    // The rows' current rule set saved under a label from the prompt.
    void saveCurrentRulesAsFavorite();
    // By the favourite's ID as text; an unknown or malformed ID does nothing.
    void applyFavorite(const QString& id);
    void removeFavorite(const QString& id);
    // Sends the paper of the row to the library window.
    void selectPaperAt(int row);
    void openPaperAt(int row);

    QComboBox* compoundTypePopUp() const { return compoundTypePopUp_; }
    const QList<AdvancedFindRuleRowView*>& ruleRowViews() const { return ruleRowViews_; }
    QTableView* resultsTableView() const { return resultsTableView_; }
    AdvancedFindResultsModel* resultsModel() const { return resultsModel_; }
    QLabel* resultCountLabel() const { return resultCountLabel_; }
    QToolButton* favoritesButton() const { return favoritesButton_; }
    QMenu* favoritesMenu() const { return favoritesMenu_; }
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* resetButton() const { return resetButton_; }
    const QList<AdvancedFindFavorite>& favorites() const { return favorites_; }
    const QStringList& availableTagLabels() const { return availableTagLabels_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTopBar(QVBoxLayout* layout);
    void buildResultsTable();
    AdvancedFindRuleRowView* makeRow();
    void addRow();
    void addRowAfter(AdvancedFindRuleRowView* row);
    void removeRow(AdvancedFindRuleRowView* row);
    void updateRemoveButtons();
    void rebuildFavoritesMenu();
    void showResults(QList<Paper*> papers, const QString& count);

    AdvancedFindEnvironment environment_;
    QComboBox* compoundTypePopUp_ = nullptr;
    QVBoxLayout* rulesStackView_ = nullptr;
    QTableView* resultsTableView_ = nullptr;
    AdvancedFindResultsModel* resultsModel_ = nullptr;
    QLabel* resultCountLabel_ = nullptr;
    QToolButton* favoritesButton_ = nullptr;
    QMenu* favoritesMenu_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QList<AdvancedFindRuleRowView*> ruleRowViews_;
    QStringList availableTagLabels_;
    QList<AdvancedFindFavorite> favorites_;
};

} // namespace app
