#pragma once

#include "app/detail/NoSelectionView.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

class QKeyEvent;
class QTabWidget;

namespace app {

class AbstractViewController;
class LinksViewController;
class Paper;
class SummaryViewController;
struct DetailEnvironment;

// The library window's detail pane: the one selected paper in the Summary, Abstract and Links
// tabs, or a cover naming the selection state. While it is on screen it takes Ctrl+1/2/3 (main
// block or keypad) to choose a tab, anywhere in the application, and Ctrl+F in its own fields
// to move to the library window's search field.
class DetailTabViewController : public QWidget {
    Q_OBJECT
public:
    enum class DetailTabIndex { summary = 0, abstract = 1, links = 2 };
    static std::optional<DetailTabIndex> detailTabIndex(int rawValue);

    // A paper, the selection state without one, or nothing (which changes nothing).
    using RepresentedObject = std::variant<std::monostate, Paper*, NoSelectionView::Status>;

    explicit DetailTabViewController(std::shared_ptr<DetailEnvironment> environment,
                                     QWidget* parent = nullptr);
    ~DetailTabViewController() override;

    void setRepresentedObject(const RepresentedObject& object);
    // The paper last set, while it exists.
    Paper* paper() const;

    // Chooses the tab; choosing Summary again switches its notes between preview and editing.
    void selectTab(DetailTabIndex index);

    // The tab of a Ctrl+digit key event, when it is one of the pane's shortcuts.
    static std::optional<DetailTabIndex> shortcutTab(const QKeyEvent& event);

    QTabWidget* tabView() const { return tabs_; }
    NoSelectionView* noSelectionView() const { return overlay_; }
    bool isShowingOverlay() const { return overlay_->isVisible(); }
    SummaryViewController* summaryViewController() const { return summary_; }
    AbstractViewController* abstractViewController() const { return abstract_; }
    LinksViewController* linksViewController() const { return links_; }
    DetailEnvironment& environment() const { return *environment_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOverlay(NoSelectionView::Status status);
    bool findShortcutApplies(const QKeyEvent& event) const;

    std::shared_ptr<DetailEnvironment> environment_;
    QTabWidget* tabs_ = nullptr;
    NoSelectionView* overlay_ = nullptr;
    SummaryViewController* summary_ = nullptr;
    AbstractViewController* abstract_ = nullptr;
    LinksViewController* links_ = nullptr;
    bool monitoring_ = false;
};

} // namespace app
