#pragma once

#include "app/features/files/file_picker.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <qcoro/qcorofuture.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace virel::test {

// A picker whose answers the test gives: queued ahead (each pick takes the oldest answer of its kind), or, with
// none queued, given while the pick waits (the screen then shows its state during the pick). Nothing is an
// answer too: the user cancelled. Install it with container.set(filePickerProvider, picker).
class FakeFilePicker : public FilePicker {
  public:
    enum class Kind { files, folder, file };
    struct Request {
        Kind kind;
        QString title;
        QString extension;  // the filtered pick's
        QPointer<QWidget> parent;
    };

    ~FakeFilePicker() override {
        // A pick still waiting ends as cancelled, so its coroutine is not left suspended for ever.
        files_.cancelWaiting();
        folder_.cancelWaiting();
        file_.cancelWaiting();
    }

    void queueFiles(std::optional<QList<PickedFile>> answer) { files_.queue(std::move(answer)); }
    void queueFolder(std::optional<QString> answer) { folder_.queue(std::move(answer)); }
    void queueFile(std::optional<QString> answer) { file_.queue(std::move(answer)); }

    // Every pick asked for so far, oldest first.
    const std::vector<Request>& requests() const { return requests_; }
    // A pick of that kind waits for its answer.
    bool waiting(Kind kind) const { return answers(kind).waiting(); }

    QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QWidget* parent, QString title) override {
        requests_.push_back(Request{Kind::files, title, {}, parent});
        QFuture<std::optional<QList<PickedFile>>> answer = files_.take();
        co_return co_await answer;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QWidget* parent, QString title) override {
        requests_.push_back(Request{Kind::folder, title, {}, parent});
        QFuture<std::optional<QString>> answer = folder_.take();
        co_return co_await answer;
    }
    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString title, QString extension) override {
        requests_.push_back(Request{Kind::file, title, extension, parent});
        QFuture<std::optional<QString>> answer = file_.take();
        co_return co_await answer;
    }

  private:
    class AnswersBase {
      public:
        virtual ~AnswersBase() = default;
        virtual bool waiting() const = 0;
    };
    template <typename T>
    class Answers : public AnswersBase {
      public:
        using Promise = QPromise<std::optional<T>>;

        void queue(std::optional<T> answer) {
            if (!waiting_.empty()) {
                settle(*waiting_.front(), std::move(answer));
                waiting_.pop_front();
                return;
            }
            queued_.push_back(std::move(answer));
        }
        QFuture<std::optional<T>> take() {
            auto promise = std::make_shared<Promise>();
            promise->start();
            QFuture<std::optional<T>> future = promise->future();
            if (!queued_.empty()) {
                settle(*promise, std::move(queued_.front()));
                queued_.pop_front();
            } else {
                waiting_.push_back(promise);
            }
            return future;
        }
        bool waiting() const override { return !waiting_.empty(); }
        void cancelWaiting() {
            for (auto& promise : waiting_) settle(*promise, std::nullopt);
            waiting_.clear();
        }

      private:
        static void settle(Promise& promise, std::optional<T> answer) {
            promise.addResult(std::move(answer));
            promise.finish();
        }
        std::deque<std::optional<T>> queued_;
        std::deque<std::shared_ptr<Promise>> waiting_;
    };

    const AnswersBase& answers(Kind kind) const {
        switch (kind) {
            case Kind::files:
                return files_;
            case Kind::folder:
                return folder_;
            case Kind::file:
                break;
        }
        return file_;
    }

    Answers<QList<PickedFile>> files_;
    Answers<QString> folder_;
    Answers<QString> file_;
    std::vector<Request> requests_;
};

}  // namespace virel::test
