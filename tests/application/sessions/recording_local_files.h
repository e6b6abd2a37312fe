#pragma once

#include "app/application/sessions/sftp_local_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace virel::test {

// Holds a transfer inside one of its chunks until the test opens it, so that a transfer lasts exactly as long
// as a test needs, on any machine.
class FileGate {
  public:
    // Closes the gate after the next freePasses reads or writes.
    void hold(int freePasses = 0) {
        std::lock_guard lock(mutex_);
        open_ = false;
        free_ = freePasses;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    // On the transfer's file thread.
    void pass() {
        std::unique_lock lock(mutex_);
        if (free_ > 0) {
            --free_;
            return;
        }
        waiting_ = !open_;
        changed_.wait(lock, [this] { return open_; });
        waiting_ = false;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    bool waiting_ = false;
    int free_ = 0;
};

// A local file whose every read and write first passes its gate.
class GatedFile : public QFile {
  public:
    GatedFile(const QString& path, std::shared_ptr<FileGate> gate) : QFile(path), gate_(std::move(gate)) {}

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        gate_->pass();
        return QFile::readData(data, maxSize);
    }
    qint64 writeData(const char* data, qint64 size) override {
        gate_->pass();
        return QFile::writeData(data, size);
    }

  private:
    std::shared_ptr<FileGate> gate_;
};

// The disk's file steps, recording each one (and whether it ran on the UI thread), with a gate per opened file:
// files opened while holdNew is set wait at a read or write (the first after freePasses) until the test opens
// their gate. Files are opened unbuffered, so each chunk of a transfer is one read or write.
class RecordingLocalFiles : public SftpLocalFiles {
  public:
    struct Call {
        QString step;
        QString path;
        bool onUiThread;
    };

    void holdNew(bool hold, int freePasses = 0) {
        std::lock_guard lock(mutex_);
        holdNew_ = hold;
        freePasses_ = freePasses;
    }
    // The gate of the n-th opened file (0 first), or nothing while fewer were opened.
    std::shared_ptr<FileGate> gate(std::size_t n) const {
        std::lock_guard lock(mutex_);
        return n < gates_.size() ? gates_[n] : nullptr;
    }
    // The files waiting at their gates now.
    int waiting() const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& g : gates_) n += g->waiting() ? 1 : 0;
        return n;
    }
    std::size_t opened() const {
        std::lock_guard lock(mutex_);
        return gates_.size();
    }
    void openAll() {
        std::lock_guard lock(mutex_);
        holdNew_ = false;
        for (const auto& g : gates_) g->open();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    bool exists(const QString& path) override {
        record(QStringLiteral("exists"), path);
        return disk_->exists(path);
    }
    std::unique_ptr<QIODevice> openForReading(const QString& path) override {
        record(QStringLiteral("openForReading"), path);
        auto file = std::make_unique<GatedFile>(path, newGate());
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return disk_->openForReading(path);
        return file;
    }
    std::unique_ptr<QIODevice> createTemporary(const QString& folder, QString& tempPath) override {
        record(QStringLiteral("createTemporary"), folder);
        // The disk makes the file and its name; the gated device writes to it.
        std::unique_ptr<QIODevice> made = disk_->createTemporary(folder, tempPath);
        made->close();
        auto file = std::make_unique<GatedFile>(tempPath, newGate());
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            return disk_->createTemporary(folder, tempPath);
        }
        return file;
    }
    void flushAndClose(QIODevice& device) override {
        record(QStringLiteral("flushAndClose"), {});
        disk_->flushAndClose(device);
    }
    void replace(const QString& from, const QString& to) override {
        record(QStringLiteral("replace"), to);
        disk_->replace(from, to);
    }
    void remove(const QString& path) override {
        record(QStringLiteral("remove"), path);
        disk_->remove(path);
    }

  private:
    void record(const QString& step, const QString& path) {
        const bool ui =
            QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        std::lock_guard lock(mutex_);
        calls_.push_back(Call{step, path, ui});
    }
    std::shared_ptr<FileGate> newGate() {
        auto gate = std::make_shared<FileGate>();
        std::lock_guard lock(mutex_);
        if (holdNew_) gate->hold(freePasses_);
        gates_.push_back(gate);
        return gate;
    }

    std::shared_ptr<SftpLocalFiles> disk_ = diskLocalFiles();
    mutable std::mutex mutex_;
    bool holdNew_ = false;
    int freePasses_ = 0;
    std::vector<std::shared_ptr<FileGate>> gates_;
    std::vector<Call> calls_;
};

}  // namespace virel::test
