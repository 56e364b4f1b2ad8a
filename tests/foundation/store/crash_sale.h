#pragma once

// Shared by the crash-safety test and its child process: the stored form of a sale that the
// child writes under a key, so that the parent can check every byte of what it finds.

#include <QByteArray>
#include <QString>

namespace zarv::test {

/// A completed sale as the store would keep it: about one to three kilobytes of record
/// text with a few lines and payments, different for every key.
inline QByteArray crashSale(qint64 key)
{
    QByteArray sale = "{\"bill_no\":\"B-" + QByteArray::number(key) + "\",\"pos_no\":\"POS-07\",\"lines\":[";
    const int lines = int(key % 7) + 2;
    double total = 0;
    for (int line = 0; line < lines; ++line) {
        const double price = double((key * 37 + line * 11) % 90000) / 100.0 + 500;
        total += price * (line + 1);
        sale += "{\"item\":\"ITEM-" + QByteArray::number((key + line) % 5000) + "\",\"name\":\"Бараа "
                + QByteArray::number(line) + "\",\"qty\":" + QByteArray::number(line + 1) + ",\"price\":"
                + QByteArray::number(price, 'f', 2) + ",\"vat\":" + QByteArray::number(price / 11, 'f', 8)
                + ",\"barcode\":\"" + QByteArray::number(8650000000000 + key * 10 + line) + "\"},";
    }
    sale.chop(1);
    sale += "],\"payments\":[{\"type\":\"cash\",\"amount\":" + QByteArray::number(total, 'f', 2)
            + "}],\"total\":" + QByteArray::number(total, 'f', 2) + ",\"note\":\"" + QByteArray(int(key % 400), 'n')
            + "\"}";
    return sale;
}

inline QByteArray crashToken(qint64 sequence)
{
    return "token-" + QByteArray::number(sequence) + "-" + QByteArray(200, 't');
}

} // namespace zarv::test
