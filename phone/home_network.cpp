/*
 * Tells whether an address belongs to the home network by comparing its leading bits with fixed
 * ranges, and finds the address to show the phone by running the same test over this computer's
 * interfaces.
 */
#include "phone/home_network.h"

#include <QNetworkInterface>

bool is_home_network_address(const QHostAddress& given)
{
    bool is_ipv4 = false;
    const quint32 v4 = given.toIPv4Address(&is_ipv4); // also ::ffff:a.b.c.d
    if (is_ipv4) {
        const auto in = [v4](quint32 network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
        return in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0xA9FE0000, 16) || in(0x7F000000, 8);
    }
    if (given.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR v6 = given.toIPv6Address();
    // The masks keep only the prefix bits: fe80 to febf pass the first test, fc and fd the second.
    return given.isLoopback() || (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80) || (v6[0] & 0xfe) == 0xfc;
}

QHostAddress home_network_address()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!(interface.flags() & QNetworkInterface::IsUp) || (interface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && is_home_network_address(entry.ip()))
                return entry.ip();
    }
    return QHostAddress(QHostAddress::LocalHost);
}
