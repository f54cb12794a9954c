#pragma once

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace platform {

// Undo and redo stacks of action groups. With `groupsByEvent` (the default) a group opens at
// the first registration and closes when control returns to the event loop (or when the owner
// calls endUndoGrouping, as processPendingChanges does). Actions run by undo register their
// own reversal, which becomes the redo group. What registers while the progress of a step is
// told (the owner lets the event loop turn: a lookup's answer lands, an import writes) is no
// part of the step: it becomes a group of its own on the undo stack once the step ends, and the
// redo stack stays. Main thread only.
class UndoManager : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    void registerUndo(Action action);
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return level_; }

    bool canUndo() const;
    bool canRedo() const { return !redoStack_.empty(); }
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }
    void removeAllActions();

    // The number of actions the next undo (or redo) runs; 0 when there is none.
    std::size_t nextStepSize(bool undoing) const;

    // Told, while a group is undone or redone, how many of its actions have run, after every
    // thousand and once more at the end (done == total): the owner of a large one (a restore's)
    // may show it and let the main thread turn. Answering false stops the step there (a quit
    // asked meanwhile): every action is then forgotten, as by removeAllActions, and the owner
    // takes back what the step did so far (a rollback of what it had saved before). Empty: not
    // told.
    using Progress = std::function<bool(std::size_t done, std::size_t total)>;
    void setProgress(Progress progress) { progress_ = std::move(progress); }

    // Nesting-safe: registration is on only when every disable has been matched by an enable.
    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }
    template <class F> void withoutRegistration(F&& body) {
        disableUndoRegistration();
        struct Restore {
            UndoManager* manager;
            ~Restore() { manager->enableUndoRegistration(); }
        } restore{this};
        body();
    }

signals:
    void stacksChanged();

private:
    // In blocks, not one array: an undone restore's redo group gathers a million actions, and
    // moving them all to a larger array each time it filled held the main thread for a fifth of
    // a second.
    using Group = std::deque<Action>;
    void closeOpenGroup();
    void run(std::vector<Group>& from, bool undoing);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group open_;
    Group aside_; // registered while a step's progress is told
    Progress progress_;
    int level_ = 0;
    int disabled_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
    bool closeScheduled_ = false;
    bool telling_ = false; // a step's progress is being told
};

} // namespace platform
