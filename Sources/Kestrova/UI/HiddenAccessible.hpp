#pragma once
// The accessible face of a widget that is decoration only (a preview that pictures what the rows
// below it set): assistive tools pass over it and everything drawn inside it.

#include <QAccessibleWidget>

namespace Kestrova::UI {

class HiddenAccessible final : public QAccessibleWidget {
  public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

} // namespace Kestrova::UI
