'''python-dbusmock template: the desktop portal's OpenURI.OpenDirectory, for tests.

Each call is recorded with the parent window and the path of the file its descriptor stands
for (read from /proc, as a portal outside the caller's sandbox would see it). Opened() on the
mock interface lists the records. With the parameter {"refuse": true} every call is answered
with an error; with {"delay": SECONDS} each answer comes that late, as from a slow desktop.
'''

import os
import time

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.OpenURI'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.opened = []
    mock.refuse = bool(parameters.get('refuse', False))
    mock.delay = float(parameters.get('delay', 0))
    mock.AddProperty(MAIN_IFACE, 'version', dbus.UInt32(4))


@dbus.service.method(MAIN_IFACE, in_signature='sha{sv}', out_signature='o')
def OpenDirectory(self, window, fd, options):
    number = fd.take()
    try:
        path = os.readlink(f'/proc/self/fd/{number}')
    finally:
        os.close(number)
    time.sleep(self.delay)
    if self.refuse:
        raise dbus.exceptions.DBusException('Opening folders is not allowed',
                                            name='org.freedesktop.portal.Error.NotAllowed')
    self.opened.append((str(window), path))
    return f'/org/freedesktop/portal/desktop/request/open{len(self.opened)}'


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(ss)')
def Opened(self):
    return self.opened
