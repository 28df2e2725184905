#include <vimu/dbconn.h>

namespace Vimu {

// The interfaces' virtual tables live in the library.
Query::~Query() = default;
Statement::~Statement() = default;
StatementVector::~StatementVector() = default;
DbConn::~DbConn() = default;

} // namespace Vimu
