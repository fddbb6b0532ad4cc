#pragma once
// The small pictures of accounts in the access list and the account picker: a group, a user,
// and any other SID (one the name service does not know).
#include <QIcon>

#include "configeditor/core/unix_accounts.h"

namespace ov::editor {

// A resolved account by its kind; an unresolved one gets the picture of an unknown account.
QIcon accountIcon(const Account& account);

}  // namespace ov::editor
