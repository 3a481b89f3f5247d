#pragma once

// A dialogs `open` member that answers each dialog shown as a user does: later, from the event
// loop the caller returns to, never inside the call that showed it. `answer` runs in a queued
// call (dropped when the dialog went first) and returns the dialog's result code; a dialog that
// `answer` left open ends with that code then, as a modal run that returned it would have.

#include <functional>
#include <memory>

#include <QDialog>
#include <QMetaObject>
#include <QPointer>

#include "utils/dialogs.h"

namespace test_support {

inline utils::Dialogs::OpenFn AnswerLater(std::function<int(QDialog*)> answer)
{
  return [answer = std::move(answer)](QDialog* dialog) {
    auto ended = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog, [ended] { *ended = true; });
    QMetaObject::invokeMethod(
        dialog,
        [answer, ended, shown = QPointer<QDialog>(dialog)] {
          const int code = answer(shown);
          if (shown && !*ended)
            shown->done(code);
        },
        Qt::QueuedConnection);
  };
}

}  // namespace test_support
