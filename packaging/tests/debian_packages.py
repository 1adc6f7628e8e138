"""What the installed Debian packages are and what they depend on, from dpkg:
the owner of a file, and every package that a set of packages pulls in."""

import os
import subprocess


def owners(paths):
    """Maps each path to the package that holds it, or None."""
    found = {}
    paths = sorted(set(paths))
    for start in range(0, len(paths), 200):
        chunk = paths[start:start + 200]
        out = subprocess.run(['dpkg-query', '-S', *chunk], capture_output=True, text=True).stdout
        for line in out.splitlines():
            names, _, path = line.partition(': ')
            # A file that the same package of several architectures holds
            # (multiarch: "libsdl2-dev:amd64, libsdl2-dev:arm64") is that
            # package's; one that different packages share is no one's.
            packages = {name.strip().split(':')[0] for name in names.split(',')}
            if path in chunk and len(packages) == 1:
                found[path] = packages.pop()
    missing = [p for p in paths if p not in found]
    # dpkg lists some files under /lib, others under /usr/lib: try the other.
    for path in missing:
        other = path[4:] if path.startswith('/usr/lib/') else '/usr' + path if path.startswith('/lib/') else None
        found[path] = owners([other]).get(other) if other else None
    return found


def installed():
    """name -> (essential or of priority required/important, provides, depends)."""
    fmt = '${db:Status-Abbrev}|${Package}|${Essential}|${Priority}|${Provides}|${Pre-Depends}, ${Depends}\n'
    out = subprocess.run(['dpkg-query', '-W', '-f', fmt], capture_output=True, text=True, check=True).stdout
    packages = {}
    for line in out.splitlines():
        status, name, essential, priority, provides, depends = line.split('|', 5)
        if not status.startswith('ii'):
            continue
        base = essential == 'yes' or priority in ('required', 'important')
        packages[name] = (base, _names(provides), [_names(alt.replace('|', ',')) for alt in depends.split(',')
                                                   if alt.strip()])
    return packages


def _names(field):
    return [part.split('(')[0].split(':')[0].strip() for part in field.split(',') if part.strip()]


def closure(roots, packages):
    """Every installed package that roots and the base system pull in by
    Depends and Pre-Depends (the first installed choice of an alternative)."""
    providers = {}
    for name, (_, provides, _) in packages.items():
        for virtual in provides:
            providers.setdefault(virtual, []).append(name)
    todo = list(roots) + [name for name, (base, _, _) in packages.items() if base]
    seen = set()
    while todo:
        name = todo.pop()
        if name in seen or name not in packages:
            continue
        seen.add(name)
        for alternatives in packages[name][2]:
            for choice in alternatives:
                if choice in packages or choice in providers:
                    todo.extend([choice] if choice in packages else providers[choice])
                    break
    return seen


def read_list(path):
    """The package names of one of scripts/packages/*.txt."""
    with open(path) as f:
        return [w for line in f for w in line.split('#')[0].split()]


def is_system_file(path, *project_dirs):
    return os.path.isabs(path) and not any(path.startswith(d + os.sep) for d in project_dirs)
