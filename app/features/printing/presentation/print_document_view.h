#pragma once

#include "features/printing/domain/print_rows.h"
#include "utilities/barcode_symbol.h"

#include <QFont>
#include <QHash>
#include <QWidget>

#include <optional>

namespace zarv {

/// Draws printed documents: blocks of rows stacked top to bottom on white, black text in
/// the print font, symbols on their module grid. As wide as its widest block and as tall as
/// its rows; it never takes the size its parent offers.
class PrintDocumentView : public QWidget {
public:
    explicit PrintDocumentView(QWidget* parent = nullptr);

    void setBlocks(QList<PrintBlock> blocks);
    const QList<PrintBlock>& blocks() const { return m_blocks; }

    /// The installed family the documents are printed in: "DejaVu Sans", else "Noto Sans"
    /// (both hold the Mongolian Cyrillic letters Ө, Ү and Ё); "" when neither is installed
    /// (logged once).
    static QString printFontFamily();
    /// The font of a style, at the nearest whole pixel size.
    static QFont printFont(const PrintTextStyle& style);
    /// The characters of the blocks' texts that their fonts do not hold (spaces aside), each
    /// once, in order of appearance.
    static QString missingCharacters(const QList<PrintBlock>& blocks);

    /// The height of `block` as drawn.
    static double blockHeight(const PrintBlock& block);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SymbolModules* modulesOf(const PrintSymbol& symbol) const;
    void paintBlock(QPainter& painter, const PrintBlock& block, double top) const;

    QList<PrintBlock> m_blocks;
    mutable QHash<QString, std::optional<SymbolModules>> m_symbols;
};

} // namespace zarv
