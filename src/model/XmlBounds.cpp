#include "model/XmlBounds.h"

#include "platform/core/Errors.h"
#include "platform/i18n/Gettext.h"
#include "platform/text/TextUtils.h"

#include <QDomNamedNodeMap>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

[[noreturn]] void RaiseTooDeep()
{
    throw EBrondalo(Format(_("The XML is nested deeper than %d levels."), {MaxXmlDepth}));
}

[[noreturn]] void RaiseTooLarge()
{
    throw EBrondalo(Format(_("The XML is larger than %d MB."), {MaxXmlSize / (1024 * 1024)}));
}

// The characters a node adds to its document, its children not included.
qsizetype NodeSize(const QDomNode& node)
{
    qsizetype size = node.nodeName().size() + node.nodeValue().size();
    const QDomNamedNodeMap attributes = node.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode attribute = attributes.item(i);
        size += attribute.nodeName().size() + attribute.nodeValue().size();
    }
    return size;
}

} // namespace

void CheckXmlBounds(const QString& text)
{
    CheckXmlBounds(text.size(), [&text](qsizetype offset, qsizetype length) { return text.mid(offset, length); });
}

void CheckXmlBounds(qsizetype size, const std::function<QString(qsizetype offset, qsizetype length)>& piece)
{
    if (size > MaxXmlSize) RaiseTooLarge();
    // Fed piece by piece, so that a text refused at its start costs no more
    // than its first piece. A surrogate pair cut between two pieces reads
    // as two replacement characters, which changes no level.
    constexpr qsizetype PieceLength = 16 * 1024;
    QXmlStreamReader reader;
    qsizetype fed = 0;
    int depth = 0;
    for (;;) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxXmlDepth) RaiseTooDeep();
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::EndDocument: return;
        case QXmlStreamReader::Invalid: {
            if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError || fed == size) return;
            const qsizetype length = std::min(PieceLength, size - fed);
            reader.addData(piece(fed, length));
            fed += length;
            break;
        }
        default: break;
        }
    }
}

void CheckXmlBounds(const QDomNode& node)
{
    // Depth first without recursion, which a deep tree would exhaust.
    qsizetype size = 0;
    int depth = 1;
    QDomNode current = node;
    for (;;) {
        if (depth > MaxXmlDepth && current.isElement()) RaiseTooDeep();
        size += NodeSize(current);
        if (size > MaxXmlSize) RaiseTooLarge();
        const QDomNode child = current.firstChild();
        if (!child.isNull()) {
            ++depth;
            current = child;
            continue;
        }
        while (current != node && current.nextSibling().isNull()) {
            current = current.parentNode();
            --depth;
        }
        if (current == node) return;
        current = current.nextSibling();
    }
}
