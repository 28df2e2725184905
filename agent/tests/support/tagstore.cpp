#include "support/tagstore.h"

namespace AgentTest {

const char* const testSchemaXml =
    "<tags>"
    "<int><tag><id>1</id><name>mtm</name></tag><tag><id>3</id><name>size</name></tag>"
    "<tag><id>10</id><name>priority</name><inheritable>true</inheritable></tag></int>"
    "<float><tag><id>4</id><name>rate</name></tag></float>"
    "<str><tag><id>2</id><name>meta</name></tag><tag><id>6</id><name>note</name><inheritable>true</inheritable></tag>"
    "<tag><id>7</id><name>keyword</name></tag></str>"
    "<timeStamp><tag><id>5</id><name>due</name></tag></timeStamp>"
    "<enum><tag><id>9</id><name>state</name><inheritable>true</inheritable><enums>"
    "<entry><id>70</id><value>Approved</value></entry><entry><id>71</id><value>Rejected</value></entry>"
    "<entry><id>72</id><value>On Hold</value></entry></enums></tag></enum>"
    "</tags>";

void TagStoreFixture::SetUp()
{
    Fixture::SetUp();
    write("tagSchema.xml", testSchemaXml);
    rebuildSchema();
}

void TagStoreFixture::TearDown()
{
    zStore = Durnavel::DBTagsMasterRef();
    zSchema.reset();
    Fixture::TearDown();
}

void TagStoreFixture::rebuildSchema()
{
    zStore = Durnavel::DBTagsMasterRef();
    zSchema = std::make_unique<Durnavel::TagSchema>(path("tagSchema.xml"), zConf);
    openStore(zStoreName);
}

Durnavel::DBTagsMaster& TagStoreFixture::openStore(const std::string& name)
{
    zStore = Durnavel::DBTagsMasterRef();
    zStoreName = name;
    zStore = Durnavel::DBTagsMasterRef(new Durnavel::DBTagsMaster(path(name), zSchema.get()));
    return *zStore;
}

} // namespace AgentTest
