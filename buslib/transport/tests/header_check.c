/* The public header is plain C: records, callbacks and exports compile as C
 * with the same size and offset checks. */
#include "buslib/include/ruvocomlibrary.h"

int ruvocom_header_is_c(void);

int ruvocom_header_is_c(void)
{
    tautodetect_info info;
    TComLibInfo lib;
    TReceiveCallback receive = 0;
    TTCPStatusCallback status = 0;
    (void)receive;
    (void)status;
    return (int)(sizeof info + sizeof lib);
}
