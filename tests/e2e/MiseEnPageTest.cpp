// What the pages show with the fonts of this desktop: every caption whole, none under a
// neighbouring control. The layout keeps its places in pixels, so a face wider than the one it
// was drawn for cuts captions and runs labels under the edits beside them.
#include "tests/support/Fenetre.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

using namespace vantrel::test;

namespace {

// Where a control's caption is drawn, in its parent's coordinates; empty when it has none.
QRect encreLegende(QWidget* w)
{
    const QFontMetrics fm(w->font());
    // Captions of buttons are centred on their height, those of labels at the top.
    const int haut = qobject_cast<QLabel*>(w) ? w->y() : w->y() + (w->height() - fm.height()) / 2;
    auto depuis = [&](int gauche, const QString& texte) {
        return QRect(w->x() + gauche, haut, fm.horizontalAdvance(texte), fm.height());
    };
    if (auto* l = qobject_cast<QLabel*>(w))
        return depuis(0, l->text());
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const bool radio = qobject_cast<QRadioButton*>(w);
        const QRect contenu
            = w->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, w);
        return depuis(contenu.left(), b->text());
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        const int largeur = fm.horizontalAdvance(b->text());
        return QRect(w->x() + (w->width() - largeur) / 2, haut, largeur, fm.height());
    }
    return {};
}

TEST(MiseEnPage, EveryCaptionIsWholeAndClearOfItsNeighbours)
{
    FenetreTempsReel t;
    t.f().show();
    QCoreApplication::processEvents();
    QStringList fautes;
    for (QWidget* w : t.f().findChildren<QWidget*>()) {
        const QRect encre = encreLegende(w);
        if (encre.isEmpty() || w->objectName().isEmpty())
            continue;
        // Push buttons keep a few pixels of border on each side.
        const QRect propre = qobject_cast<QPushButton*>(w) ? w->geometry().adjusted(3, 0, -3, 0) : w->geometry();
        if (!qobject_cast<QLabel*>(w) && !propre.contains(encre))
            fautes << w->objectName() + " cuts its caption";
        for (QWidget* voisin : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (voisin != w && !voisin->objectName().isEmpty() && !voisin->objectName().startsWith("qt_")
                && voisin->geometry().intersects(encre))
                fautes << w->objectName() + " runs under " + voisin->objectName();
        }
    }
    EXPECT_EQ(fautes, QStringList{});
}

TEST(MiseEnPage, EveryCommandFitsItsComboBox)
{
    FenetreTempsReel t;
    t.f().show();
    for (const char* nom : {"ComboBoxSelectCommandeModbus", "ComboBoxSelectCommandeModbusTCP1"}) {
        auto* combo = t.w<QComboBox>(nom);
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = true;
        const QRect champ
            = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), champ.width() - 4)
                << nom << ": " << combo->itemText(i).toStdString();
    }
}

} // namespace
