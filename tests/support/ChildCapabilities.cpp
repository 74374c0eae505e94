/*
 * Drops every capability from the bounding and ambient sets and clears the inheritable set, then
 * reads back CAP_DAC_OVERRIDE.
 */
#include "ChildCapabilities.h"

#include <QFile>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

bool dropCapabilitiesForChildren()
{
    // The compiled-in last capability is used when the kernel's file cannot be read.
    int lastCapability = CAP_LAST_CAP;
    QFile last(QStringLiteral("/proc/sys/kernel/cap_last_cap"));
    if (last.open(QIODevice::ReadOnly))
        lastCapability = last.readAll().trimmed().toInt();
    for (int capability = 0; capability <= lastCapability; ++capability)
        ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);

    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
        data[0].inheritable = 0;
        data[1].inheritable = 0;
        ::syscall(SYS_capset, &header, data);
    }
    // PR_CAPBSET_READ gives 0 once the capability has left the bounding set.
    return ::prctl(PR_CAPBSET_READ, CAP_DAC_OVERRIDE, 0, 0, 0) == 0;
}
