/*
 * Builds the first configuration page: a bold, centred greeting at the top, a picture drawn in
 * code in the middle and a note on saving at the bottom. The three are stacked in a vertical
 * layout whose two stretches keep the picture midway between the texts.
 */
#include "app/PageWelcome.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// The size fits the drawing: the widest wave reaches x 72, and the cone spans y 15 to 68.
constexpr int PictureWidth = 80;
constexpr int PictureHeight = 83;

// A loudspeaker sending waves: drawn rather than shipped as a file.
QPixmap WelcomePicture()
{
    QPixmap picture(PictureWidth, PictureHeight);
    // The background is transparent, so the page colour shows around the shapes.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor ink(0x20, 0x4a, 0x87);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRect(QRectF(6, 31, 14, 21));
    // The cone starts at the body's height, 31 to 52, and widens to 15 to 68, whose middle is y
    // 41.5.
    const QPointF cone[] = {{20, 31}, {38, 15}, {38, 68}, {20, 52}};
    painter.drawPolygon(cone, 4);

    painter.setBrush(Qt::NoBrush);
    for (int wave = 0; wave < 3; ++wave) {
        painter.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
        // The radii are 12, 23 and 34, all around the cone's mouth at (38, 41.5).
        const qreal radius = 12 + 11 * wave;
        // Qt takes the angles in sixteenths of a degree: the arc starts at -45° and spans 90°, so
        // it is the quarter turn that faces right.
        painter.drawArc(QRectF(38 - radius, 41.5 - radius, 2 * radius, 2 * radius), -45 * 16, 90 * 16);
    }
    return picture;
}

} // namespace

TPageWelcome::TPageWelcome(TConfigForm& form) : TConfigPage(form, QStringLiteral("TabSheet1"))
{
    auto* welcome = new QLabel(QStringLiteral("Welcome to the Brondalo configuration utility!"), this);
    // Only the weight is set, so family and size still come from the window.
    QFont bold;
    bold.setBold(true);
    welcome->setFont(bold);
    welcome->setAlignment(Qt::AlignHCenter);
    welcome->setWordWrap(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgWelcome"));
    picture->setPixmap(WelcomePicture());
    picture->setAlignment(Qt::AlignCenter);

    auto* where = new QLabel(QStringLiteral("Click on \"Save\" to store configuration in Brondalo.ini. "
                                            "This file must be located in the same directory as Brondalo.exe."),
                             this);
    where->setWordWrap(true);
    where->setAlignment(Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    // The margins are 12 at the sides and 16 at the top and bottom.
    layout->setContentsMargins(12, 16, 12, 16);
    layout->addWidget(welcome);
    // This stretch and the next share the free height, which keeps the picture centred.
    layout->addStretch();
    layout->addWidget(picture);
    layout->addStretch();
    layout->addWidget(where);
}
