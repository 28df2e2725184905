// Hours typed by the user: every prefix of the input is typed into the hours editor in each
// format (completion and refusal), then read back and placed in the list; the hours model
// completes and checks the same text.
#include "zocombohours.h"
#include "zohoursmodel.h"
#include "zotimetexts.h"

#include "support/fuzzapp.h"

#include <QApplication>
#include <QLineEdit>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::offscreenApplication<QApplication>("hourstext_fuzz");
    // One editor and one model per format, made once: filling their lists costs more than
    // the typing.
    static ZoComboHours* boxes[4] = {};
    static ZoHoursModel* models[4] = {};
    if (!boxes[0]) {
        for (int format = 0; format < 4; ++format) {
            boxes[format] = new ZoComboHours;
            boxes[format]->formatHours(format, format == 3 ? 8 : -1);
            models[format] = new ZoHoursModel;
            models[format]->formatHours(format, 8);
        }
    }
    // Typed durations are short; longer inputs only repeat the same steps.
    if (size > 48)
        return 0;

    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (int format : {0, 1, 2, 3}) {
        ZoComboHours* box = boxes[format];
        ZoHoursModel* model = models[format];
        box->lineEdit()->clear();
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            // What a keystroke does: the text grows by one character and is checked.
            box->lineEdit()->setText(box->lineEdit()->text() + typed.at(n - 1));
            box->applyTyped(box->lineEdit()->text());
        }
        (void)box->value();
        (void)hoursInsertIndex(box, box->lineEdit()->text());
        const QString completed = model->complete(typed);
        (void)model->validator().match(completed);
        (void)hoursFromText(completed, format, 8);
    }
    return 0;
}
