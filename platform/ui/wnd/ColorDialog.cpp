#include "platform/ui/wnd/ColorDialog.h"

#include <QApplication>
#include <QColorDialog>

#include "platform/base/Log.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

std::function<void(QColorDialog&)>& colorHook() {
  static std::function<void(QColorDialog&)> hook;
  return hook;
}

QColor toQColor(ColorRef c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

bool ChooseColor(CHOOSECOLOR* choose) {
  if (choose == nullptr) return false;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    log(LogLevel::Warning, "colour dialog without an application");
    return false;
  }
  if (choose->lpCustColors != nullptr)
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
      QColorDialog::setCustomColor(i, toQColor(choose->lpCustColors[i]));
  const QColor initial =
      (choose->Flags & CC_RGBINIT) != 0 ? toQColor(choose->rgbResult) : QColor(0, 0, 0);
  QColorDialog dialog(initial, hostWidget(GetAncestorTopLevel(choose->hwndOwner)));
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  bool accepted;
  if (colorHook()) {
    auto hook = colorHook();
    hook(dialog);
    accepted = dialog.result() == QDialog::Accepted;
  } else {
    accepted = runWithOwnerDisabled(GetAncestorTopLevel(choose->hwndOwner),
                                    [&dialog] { return dialog.exec() == QDialog::Accepted; });
  }
  if (!accepted) return false;
  const QColor c = dialog.currentColor();
  choose->rgbResult = RGB(c.red(), c.green(), c.blue());
  if (choose->lpCustColors != nullptr)
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
      const QColor k = QColorDialog::customColor(i);
      choose->lpCustColors[i] = RGB(k.red(), k.green(), k.blue());
    }
  return true;
}

void setColorDialogTestHook(std::function<void(QColorDialog&)> hook) {
  colorHook() = std::move(hook);
}

}  // namespace plat
