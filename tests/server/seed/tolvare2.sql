-- Cluster 2 ("tolvare2"). Server id 5 is the administrator here (Bob on cluster 1), and the
-- demo account's id lies above 65536. Passwords: the login is the password.
insert into users(id, login, email, name, pw_hash, is_admin) values
    (5, 'admin', 'admin@stand-in.test', 'Ada Admin', ext.crypt('admin', ext.gen_salt('bf')), true),
    (3, 'bob', 'bob@stand-in.test', 'Bob Second', ext.crypt('bob', ext.gen_salt('bf')), false),
    (70001, 'demo', 'demo@stand-in.test', 'Demo User', ext.crypt('demo', ext.gen_salt('bf')), false);

insert into universes(id, name) values (1, 'Orchard Co-op');

insert into universe_users(universe_id, user_id, rights) values
    (1, 5, -1),
    (1, 70001, 255),
    (1, 3, 15);

insert into statuses(id, universe_id, name, ord, is_closed) values
    (1, 1, 'To do', 0, false),
    (2, 1, 'Doing', 1, false),
    (3, 1, 'Finished', 2, true);

insert into projects(id, universe_id, name) values
    (1, 1, 'Spring planting');

insert into tasks(id, project_id, parent_id, name, status_id, priority, author_id, created) values
    (1, 1, null, 'Prune the apple trees', 2, 1, 5, '2024-02-12 07:30:00+00'),
    (2, 1, 1, 'Sharpen the shears', 3, 0, 70001, '2024-02-13 16:00:00+00'),
    (3, 1, null, 'Order seedlings', 1, 2, 3, '2024-02-14 12:20:00+00');

insert into messages(id, task_id, user_id, body, created) values
    (1, 1, 70001, 'Started on the north row.', '2024-02-12 09:10:00+00');
