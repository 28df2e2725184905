-- Cluster 1 ("tolvare", also the database of direct connections). Server id 5 is Bob here
-- and the administrator on cluster 2. Passwords: the login is the password.
insert into users(id, login, email, name, pw_hash, is_admin) values
    (1, 'admin', 'admin@stand-in.test', 'Ada Admin', ext.crypt('admin', ext.gen_salt('bf')), true),
    (2, 'demo', 'demo@stand-in.test', 'Demo User', ext.crypt('demo', ext.gen_salt('bf')), false),
    (5, 'bob', 'bob@stand-in.test', 'Bob Second', ext.crypt('bob', ext.gen_salt('bf')), false);

insert into universes(id, name) values (1, 'Harbour Works');

insert into universe_users(universe_id, user_id, rights) values
    (1, 1, -1),
    (1, 2, 255),
    (1, 5, 15);

insert into statuses(id, universe_id, name, ord, is_closed) values
    (1, 1, 'New', 0, false),
    (2, 1, 'In progress', 1, false),
    (3, 1, 'Done', 2, true);

insert into projects(id, universe_id, name) values
    (1, 1, 'Quay wall'),
    (2, 1, 'Crane refit');

insert into tasks(id, project_id, parent_id, name, status_id, priority, author_id, created) values
    (1, 1, null, 'Survey the wall', 2, 2, 1, '2024-03-04 09:00:00+00'),
    (2, 1, 1, 'Order stone', 1, 1, 2, '2024-03-05 10:30:00+00'),
    (3, 2, null, 'Inspect the crane', 1, 0, 1, '2024-03-06 08:15:00+00'),
    (4, 2, 3, 'Replace the cables', 3, 3, 5, '2024-03-07 14:45:00+00');

insert into messages(id, task_id, user_id, body, created) values
    (1, 1, 2, 'The survey is booked for Monday.', '2024-03-04 11:00:00+00');
