// The host of a logged-on program for tests that talk to the server stand-in: the session's
// connection, a task cache of the test's own, and a receiver that records every table the
// server sends to the plug-in API.
//
//     ServerHost host;
//     host.connection = &session->connection;
//     host.cache = cache.get();
//     setPyHost(&host);
#pragma once

#include "support/pytest.h"
#include "support/requesttest.h"

class ServerHost : public DirectDbHost {
public:
    ServerHost() { session = true; }

    CacheManager* cacheManager() const override { return cache; }
    QObject* newQueryReceiver(QObject* parent) override
    {
        receiver = new RequestTest::Receiver(connection, QStringLiteral("senderPython"));
        receiver->setParent(parent);
        return receiver;
    }

    CacheManager* cache = nullptr;
    ServerConnection* connection = nullptr;
    RequestTest::Receiver* receiver = nullptr;
};
