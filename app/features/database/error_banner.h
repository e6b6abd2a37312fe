#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace virel {

namespace design {
class IconButton;
}

// The strip that shows the last failure of the database screen: an error sign, the text (selectable, always
// plain text: a server's message never renders as markup) and a close button that clears it.
class ErrorBanner : public QWidget {
    Q_OBJECT
  public:
    explicit ErrorBanner(std::function<void()> onClose, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return label_; }
    design::IconButton* closeButton() const { return close_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void applyPalette();

    QLabel* label_;
    design::IconButton* close_;
};

}  // namespace virel
