#pragma once

// Names the claim exchange folders of the practice under the data root (the practice's
// folder and its Outgoing, Sent and Incoming folders); with the report folders also its
// ErrorReport and Remittance folders. The folders are only named: whoever writes to one
// creates it.
void NameClaimFolders(bool withReportFolders = false);
