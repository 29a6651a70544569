#pragma once

#include <QHostAddress>
#include <QString>

// The home network: the only addresses the phone's page answers, and the address the phone
// reaches this computer at.

// Private IPv4 (10/8, 172.16/12, 192.168/16), IPv4 link-local (169.254/16), IPv6 link-local
// (fe80::/10) and unique-local (fc00::/7), loopback; an IPv4 written as IPv6 is judged as IPv4.
bool is_home_network_address(const QHostAddress& address);
// This computer's address on the home network, a private IPv4 of an interface that is up; the
// loopback address when it has none.
QHostAddress home_network_address();
