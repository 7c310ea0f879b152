'''python-dbusmock template: the desktop portal's Inhibit interface, for tests.

Each Inhibit call exports a Request object and is recorded with what it asked for; the
record's state is "held" until Request.Close is called ("closed") or the caller's connection
ends first ("dropped"). Requests() on the mock interface lists the records. With the parameter
{"refuse": true} every Inhibit is answered with an error.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'


def load(mock, parameters):
    mock.records = []
    mock.refuse = bool(parameters.get('refuse', False))
    mock.AddProperty(MAIN_IFACE, 'version', dbus.UInt32(3))


@dbus.service.method(MAIN_IFACE, in_signature='sua{sv}', out_signature='o',
                     sender_keyword='sender')
def Inhibit(self, window, flags, options, sender=None):
    if self.refuse:
        raise dbus.exceptions.DBusException('Inhibiting is not allowed',
                                            name='org.freedesktop.portal.Error.NotAllowed')
    index = len(self.records)
    token = str(options.get('handle_token', f'inhibit{index}'))
    caller = sender[1:].replace('.', '_')
    handle = f'/org/freedesktop/portal/desktop/request/{caller}/{token}'
    record = [str(window), int(flags), str(options.get('reason', '')), handle, 'held']
    self.records.append(record)
    def close(_request):
        if record[4] == 'held':
            record[4] = 'closed'
    self.AddObject(handle, REQUEST_IFACE, {}, [('Close', '', '', close)])

    def owner_changed(owner):
        if not owner and record[4] == 'held':
            record[4] = 'dropped'
    self.connection.watch_name_owner(sender, owner_changed)
    return handle


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(susss)')
def Requests(self):
    return [tuple(record) for record in self.records]
