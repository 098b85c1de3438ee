#include "widgets/FrameThrottle.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vantrel {

FrameThrottle::FrameThrottle(Arm arm, Clock clock, QObject* parent)
    : QObject(parent)
    , arm_(std::move(arm))
    , clock_(std::move(clock))
{
    if (!clock_) {
        clock_ = [] {
            using namespace std::chrono;
            return static_cast<int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
    }
}

bool FrameThrottle::admit()
{
    if (painted_ && clock_() - lastFrame_ < kFrameMs) {
        schedule();
        return false;
    }
    catchUp();
    painted_ = true;
    lastFrame_ = clock_();
    return true;
}

void FrameThrottle::setPlainText(QPlainTextEdit* memo, const QString& text)
{
    {
        const QSignalBlocker differe(memo->document()->documentLayout());
        memo->setPlainText(text);
    }
    if (std::find(late_.begin(), late_.end(), memo) == late_.end())
        late_.push_back(memo);
    schedule();
}

void FrameThrottle::tick()
{
    armed_ = false;
    catchUp();
    painted_ = true;
    lastFrame_ = clock_();
    emit frameDue();
}

void FrameThrottle::schedule()
{
    if (armed_)
        return;
    armed_ = true;
    const int64_t rest = painted_ ? kFrameMs - (clock_() - lastFrame_) : 0;
    arm_(static_cast<int>(std::max<int64_t>(0, rest)));
}

void FrameThrottle::catchUp()
{
    for (const QPointer<QPlainTextEdit>& memo : std::exchange(late_, {})) {
        if (!memo)
            continue;
        // The size change the layout was kept from telling while the text was replaced.
        QAbstractTextDocumentLayout* layout = memo->document()->documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
        memo->viewport()->update();
    }
}

} // namespace vantrel
